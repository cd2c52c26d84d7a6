// Build-time tool: prints the packaging values of the configuration record as
// CMake commands, so that the Debian and RPM packages are made from the same
// record that is compiled into the program and no value is typed twice.
//
//   pane-package-info [OUT_FILE]     (standard output without OUT_FILE)
//
// cmake/Packaging.cmake runs it during the build and includes its output. A
// record that cannot be packaged is reported with one line on standard error
// and exit status 1, which fails the build.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "config/app_config.hpp"
#include "config/package_values.hpp"

int main(int argc, char** argv) {
  if (argc > 2) {
    std::cerr << "usage: pane-package-info [OUT_FILE]\n";
    return 2;
  }
  auto config = pane::make_app_config();
  if (!config) {
    std::cerr << "pane-package-info: cannot build the configuration record: " << config.error().diagnostic() << '\n';
    return 1;
  }
  auto text = pane::package_values(*config.value());
  if (!text) {
    std::cerr << "pane-package-info: " << text.error().diagnostic() << '\n';
    return 1;
  }
  if (argc == 1) {
    std::cout << text.value();
    return std::cout.flush() ? 0 : 1;
  }
  // Written to a temporary name first, so that an interrupted run never
  // leaves a half file that a later build would take as current.
  const std::string path = argv[1];
  const std::string partial = path + ".partial";
  {
    std::ofstream file(partial, std::ios::binary | std::ios::trunc);
    file << text.value();
    if (!file.flush()) {
      std::cerr << "pane-package-info: cannot write " << partial << '\n';
      return 1;
    }
  }
  if (std::rename(partial.c_str(), path.c_str()) != 0) {
    std::cerr << "pane-package-info: cannot rename " << partial << " to " << path << '\n';
    return 1;
  }
  return 0;
}
