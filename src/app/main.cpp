// zudedidovavaz: the desktop client of the ZudedidOvavaz cloud service.
// It reads no file, option or environment variable of its own: everything
// it needs is compiled in.
#include "app/builder.hpp"
#include "app/commands.hpp"
#include "support/bench_marks.hpp"
#include "support/fatal.hpp"

int main() {
  pane::bench_mark("main");
  auto builder = pane::app::Builder::create_default();
  if (!builder) pane::fatal("failed to generate invoke key", builder.error());

  // Our handler replaces the default one before any window exists.
  builder->command_handler(&pane::handle_command);

  auto context = pane::make_context(pane::assets::embedded_table());
  if (auto* failure = std::get_if<pane::ContextError>(&context)) pane::fatal(failure->message, failure->error);
  pane::bench_mark("context");

  const pane::app::RunFailure failure =
      pane::app::run(std::move(*builder), std::get<pane::AppContext>(std::move(context)));
  pane::fatal(failure.message, failure.error);
}
