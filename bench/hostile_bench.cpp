// What hostile messages cost the main thread: each shape at growing sizes,
// handled by the bridge exactly as a posted message is (read, key check,
// routing, reply script), with a page that only keeps the scripts. Printed,
// not asserted: every step must be linear, so each doubling of the size
// should double the time (ratio near 2), never quadruple it.
//
//   pane-hostile-bench                 1, 2, 4 and 8 MB
//   pane-hostile-bench 10 50           the sizes given, in MB
//   pane-hostile-bench --runs 1 1 2 4  one run of each (default: best of 3)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "program/commands.hpp"
#include "common/colliding_names.hpp"
#include "bridge/handle.hpp"
#include "runtime/main_queue.hpp"

namespace {

using namespace pane;
using namespace pane::bridge;

constexpr const char* kKey = "0123456789ABCDEFGHIJ";
constexpr double kMB = 1000 * 1000;

class KeepingPage : public Page {
 public:
  void evaluate(std::string script) override { bytes += script.size(); }
  std::string uri() const override { return "pane://localhost/"; }
  Json query(WindowQuery) override { return nullptr; }
  std::size_t bytes = 0;
};

std::string separators(std::size_t bytes) {
  std::string s;
  s.reserve(bytes);
  while (s.size() + 3 <= bytes) s += "\xE2\x80\xA8";
  return s;
}

// ,"m0":0,"m1":0,… up to about `bytes`.
std::string members(std::size_t bytes) {
  std::string s;
  s.reserve(bytes + 32);
  for (std::size_t i = 0; s.size() < bytes; ++i) {
    s += i == 0 ? "\"m" : ",\"m";
    s += std::to_string(i);
    s += "\":0";
  }
  return s;
}

// Members whose names all share one value of the standard library's string
// hash, up to about `bytes`.
std::string colliding_members(std::size_t bytes) {
  std::string s;
  for (const std::string& name : pane::test::colliding_names(bytes / 31)) {
    s += s.empty() ? "" : ",";
    s += json_string(name) + ":0";
  }
  return s;
}

struct Shape {
  const char* name;
  std::function<std::string(std::size_t bytes)> text;
};

const std::vector<Shape>& shapes() {
  static const std::vector<Shape> all{
      {"callback of U+2028, no key", [](std::size_t n) { return "{\"callback\":\"" + separators(n) + "\"}"; }},
      {"top-level members, no key",
       [](std::size_t n) { return R"({"cmd":"greet","callback":1,"error":2,)" + members(n) + "}"; }},
      {"nested members, no key",
       [](std::size_t n) { return R"({"cmd":"greet","callback":1,"error":2,"p":{)" + members(n) + "}}"; }},
      {"greet name of U+2028, keyed",
       [](std::size_t n) {
         return std::string(R"({"cmd":"greet","callback":1,"error":2,"__invokeKey":")") + kKey + R"(","name":")" +
                separators(n) + "\"}";
       }},
      {"top-level members, keyed",
       [](std::size_t n) {
         return std::string(R"({"cmd":"greet","callback":1,"error":2,"__invokeKey":")") + kKey + "\"," + members(n) +
                "}";
       }},
      {"colliding names, keyed",
       [](std::size_t n) {
         return std::string(R"({"cmd":"greet","callback":1,"error":2,"__invokeKey":")") + kKey + "\"," +
                colliding_members(n) + "}";
       }},
      {"nested members, keyed",
       [](std::size_t n) {
         return std::string(R"({"cmd":"greet","callback":1,"error":2,"__invokeKey":")") + kKey + R"(","p":{)" +
                members(n) + "}}";
       }},
  };
  return all;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<double> sizes_mb;
  int runs = 3;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--runs" && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
      continue;
    }
    sizes_mb.push_back(std::strtod(argv[i], nullptr));
  }
  if (sizes_mb.empty()) sizes_mb = {1, 2, 4, 8};

  runtime::mark_main_thread();
  KeepingPage page;
  auto window = std::make_shared<WindowHandle>(1, "main");
  window->attach(&page);
  Bridge bridge;
  bridge.invoke_key = kKey;
  bridge.remote_access = std::make_shared<RemoteAccess>(std::vector<RemoteDomainAccessScope>{});
  bridge.command_handler = &program::handle_command;
  bridge.modules = [](std::string, RequestContext, Resolver resolver) { std::move(resolver).respond(nullptr); };

  std::printf("main-thread time of one hostile message (best of %d), ms; xN = time / time at the previous size\n",
              runs);
  std::printf("%-30s", "shape");
  for (const double mb : sizes_mb) std::printf(" %8g MB     ", mb);
  std::printf("\n");
  for (const Shape& shape : shapes()) {
    std::printf("%-30s", shape.name);
    double previous = 0;
    for (const double mb : sizes_mb) {
      const std::string text = shape.text(static_cast<std::size_t>(mb * kMB));
      double best = 1e300;
      for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        bridge.handle_message(window, text);
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
      }
      if (previous > 0) {
        std::printf(" %9.1f x%-4.2f", best, best / previous);
      } else {
        std::printf(" %9.1f      ", best);
      }
      previous = best;
      std::fflush(stdout);
    }
    std::printf("\n");
  }
  // Keeps the page's work from being optimised away.
  std::fprintf(stderr, "scripts: %zu bytes\n", page.bytes);
  return 0;
}
