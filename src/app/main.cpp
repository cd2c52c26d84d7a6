// zudedidovavaz: the desktop client of the ZudedidOvavaz cloud service.
// It reads no file, option or environment variable of its own: everything
// it needs is compiled in, apart from its translations (share/locale).
#include "app/run.hpp"
#include "program/commands.hpp"
#include "runtime/sandbox_probe.hpp"
#include "support/bench_marks.hpp"
#include "support/fatal.hpp"
#include "support/i18n.hpp"

int main() {
  pane::bench_mark("main");
  // The program's texts in the user's language, from the catalogs of the
  // install (or of the build tree) beside the executable; the locale is set
  // before any thread.
  pane::i18n::start(pane::i18n::default_locale_dir());
  // The sandbox probe runs while the rest starts up (before any thread).
  pane::runtime::start_sandbox_probe();
  auto builder = pane::program::Builder::create_default();
  if (!builder) pane::fatal("failed to generate invoke key", builder.error());

  // Our handler replaces the default one before any window exists.
  builder->command_handler(&pane::program::handle_command);

  auto context = pane::program::make_context(pane::assets::embedded_table());
  if (!context) pane::fatal(pane::kResultErrorMessage, context.error());
  pane::bench_mark("context");

  const pane::Error failure = pane::app::run(std::move(*builder), std::move(context).value());
  pane::fatal(pane::app::run_failure_message(failure), failure);
}
