// Writes the members of a JSON object whose names all share one value of the
// standard library's string hash, up to about the given number of bytes:
// the fuzz seeds wrap them into a request and a module message, so that any
// structure indexed by that hash shows as a timeout.
//
//   fuzz-colliding-seed BYTES > members.txt
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/colliding_names.hpp"
#include <nlohmann/json.hpp>

int main(int argc, char** argv) {
  const long bytes = argc > 1 ? std::atol(argv[1]) : 0;
  if (bytes <= 0) {
    std::fprintf(stderr, "usage: fuzz-colliding-seed BYTES\n");
    return 2;
  }
  std::string out;
  for (const std::string& name : pane::test::colliding_names(static_cast<std::size_t>(bytes) / 31)) {
    if (!out.empty()) out += ',';
    out += nlohmann::json(name).dump() + ":0";
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}
