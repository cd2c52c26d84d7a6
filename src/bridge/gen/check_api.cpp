// Build-time check: the page API script's list of window queries
// (`const windowQueries = [...]` in api.js) names the queries of
// bridge/window_query.hpp, in the same order. Run by the build; a mismatch
// fails it with one line on stderr.
//
//   pane-check-api API_JS STAMP
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/window_query.hpp"

namespace {

// The quoted names between `const windowQueries = [` and the next `];`.
bool read_list(std::string_view text, std::vector<std::string>& names) {
  constexpr std::string_view kStart = "const windowQueries = [";
  const std::size_t start = text.find(kStart);
  if (start == std::string_view::npos) return false;
  const std::size_t end = text.find("];", start);
  if (end == std::string_view::npos) return false;
  std::string_view list = text.substr(start + kStart.size(), end - start - kStart.size());
  while (true) {
    const std::size_t open = list.find('\'');
    if (open == std::string_view::npos) return true;
    const std::size_t close = list.find('\'', open + 1);
    if (close == std::string_view::npos) return false;
    names.emplace_back(list.substr(open + 1, close - open - 1));
    list.remove_prefix(close + 1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: pane-check-api API_JS STAMP\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary | std::ios::ate);
  std::string text(in ? static_cast<std::size_t>(in.tellg()) : 0, '\0');
  if (!in || !in.seekg(0) || !in.read(text.data(), static_cast<std::streamsize>(text.size()))) {
    std::cerr << "pane-check-api: cannot read " << argv[1] << "\n";
    return 1;
  }
  std::vector<std::string> names;
  if (!read_list(text, names)) {
    std::cerr << "pane-check-api: " << argv[1] << " has no `const windowQueries = [...];` list\n";
    return 1;
  }
  const auto& native = pane::bridge::kWindowQueryNames;
  for (std::size_t i = 0; i < names.size() || i < native.size(); ++i) {
    const std::string_view script = i < names.size() ? std::string_view(names[i]) : "(nothing)";
    const std::string_view expected = i < native.size() ? native[i] : "(nothing)";
    if (script != expected) {
      std::cerr << "pane-check-api: " << argv[1] << " lists window query " << i << " as '" << script
                << "', src/bridge/window_query.hpp as '" << expected << "'\n";
      return 1;
    }
  }
  std::ofstream(argv[2]) << "ok\n";
  return 0;
}
