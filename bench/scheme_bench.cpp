// The scheme handler in-process: a request for the start page, against a
// bare Brotli decode of the same compressed bytes.
#include <benchmark/benchmark.h>

#include <brotli/decode.h>

#include <string>

#include "assets/scheme.hpp"

namespace {

void SchemeStartPage(benchmark::State& state) {
  const auto table = pane::assets::embedded_table();
  const auto quiet = [](std::string_view) {};
  for (auto _ : state) {
    auto response = pane::assets::serve(*table, "pane://localhost", quiet);
    benchmark::DoNotOptimize(response);
  }
}
BENCHMARK(SchemeStartPage);

void BareBrotliDecode(benchmark::State& state) {
  const auto table = pane::assets::embedded_table();
  const auto* entry = table->find("/index.html");
  const std::size_t size = pane::assets::brotli_decompress(entry->data)->size();
  for (auto _ : state) {
    // One-shot decode into a buffer of the known size: the least any
    // handler must do to get the page's bytes.
    std::string out(size, '\0');
    std::size_t decoded = size;
    BrotliDecoderDecompress(entry->data.size(), entry->data.data(), &decoded,
                            reinterpret_cast<std::uint8_t*>(out.data()));
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BareBrotliDecode);

}  // namespace

BENCHMARK_MAIN();
