// The reply path, three ways, in one web view: how long the page takes to
// receive replies that the native side hands over
//
//   script    a fresh reply script per reply, as the bridge sends it
//             (bridge::reply_script: the page parses and compiles each one);
//   function  one constant function body called with the reply as its
//             argument (webkit_web_view_call_async_javascript_function),
//             compiled once;
//   helper    a short fresh script that calls a function the page defined
//             once, with the same lookup and warning.
//
// Each form delivers the same reply to the same kind of single-use callback,
// in flight (N replies handed over at once) and sequentially (the page asks
// for the next reply from inside the callback). Rounds alternate the forms;
// the output is one JSON object of medians on standard output.
//
//   pane-reply-bench [ROUNDS]      needs a display
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bridge/reply.hpp"

namespace {

constexpr int kInFlight = 10000;
constexpr int kSequential = 1000;

enum class Form { kScript, kFunction, kHelper };
constexpr std::array kForms = {Form::kScript, Form::kFunction, Form::kHelper};
constexpr std::array<const char*, 3> kFormNames = {"script", "function", "helper"};

// The function form's body: the bridge's lookup, call and warning, with the
// value handed over as JSON text.
constexpr const char* kFunctionBody =
    "const f = window['_' + id];\n"
    "if (f) f(JSON.parse(value));\n"
    "else console.warn(\"[PANE] Couldn't find callback id \" + id + \" in window. This happens when the app is "
    "reloaded while C++ is running an asynchronous operation.\");";

// Callbacks made the way the bridge's page side makes them: defined on
// window, configurable, removing themselves before they run.
constexpr const char* kPage = R"(<!DOCTYPE html><script>
Object.defineProperty(window, '__PANE_R__', {value: function (id, value) {
  const f = window['_' + id];
  if (f) f(value);
  else console.warn("[PANE] Couldn't find callback id " + id + " in window. This happens when the app is reloaded while C++ is running an asynchronous operation.");
}});
function arm(n, sequential) {
  let left = n;
  for (let id = 1; id <= n; id++) {
    const name = '_' + id;
    Object.defineProperty(window, name, {
      value: function (result) {
        delete window[name];
        if (--left === 0) window.webkit.messageHandlers.bench.postMessage('done');
        else if (sequential) window.webkit.messageHandlers.bench.postMessage('next');
      },
      writable: false,
      configurable: true,
    });
  }
  window.webkit.messageHandlers.bench.postMessage('armed');
}
window.webkit.messageHandlers.bench.postMessage('loaded');
</script>)";

struct Bench {
  WebKitWebView* view = nullptr;
  int rounds = 9;
  int round = 0;
  std::size_t form = 0;
  bool sequential = false;
  int next_id = 1;
  std::chrono::steady_clock::time_point start;
  // [form][sequential] -> milliseconds per round
  std::array<std::array<std::vector<double>, 2>, 3> ms;
  const nlohmann::json reply = "Hello, n1! You've been greeted from C++!";
  const std::string reply_text = reply.dump();
};

void send(Bench& b, int id) {
  switch (kForms[b.form]) {
    case Form::kScript: {
      const std::string script = pane::bridge::reply_script(static_cast<std::uint64_t>(id), b.reply);
      webkit_web_view_evaluate_javascript(b.view, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                          nullptr, nullptr, nullptr);
      break;
    }
    case Form::kFunction: {
      GVariantBuilder args;
      g_variant_builder_init(&args, G_VARIANT_TYPE_VARDICT);
      g_variant_builder_add(&args, "{sv}", "id", g_variant_new_uint32(static_cast<guint32>(id)));
      g_variant_builder_add(&args, "{sv}", "value", g_variant_new_string(b.reply_text.c_str()));
      webkit_web_view_call_async_javascript_function(b.view, kFunctionBody, -1, g_variant_builder_end(&args), nullptr,
                                                     nullptr, nullptr, nullptr, nullptr);
      break;
    }
    case Form::kHelper: {
      std::string script = "__PANE_R__(";
      script += std::to_string(id);
      script += ',';
      script += pane::bridge::reply_value_form(b.reply);
      script += ')';
      webkit_web_view_evaluate_javascript(b.view, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                          nullptr, nullptr, nullptr);
      break;
    }
  }
}

void arm(Bench& b) {
  const std::string call =
      "arm(" + std::to_string(b.sequential ? kSequential : kInFlight) + ", " + (b.sequential ? "true" : "false") + ")";
  webkit_web_view_evaluate_javascript(b.view, call.data(), static_cast<gssize>(call.size()), nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
}

double median(std::vector<double> xs) {
  std::sort(xs.begin(), xs.end());
  return xs[xs.size() / 2];
}

void finish(const Bench& b) {
  nlohmann::json out = nlohmann::json::object();
  for (std::size_t f = 0; f < kForms.size(); ++f) {
    out[kFormNames[f]] = {{"flight_10000_ms", median(b.ms[f][0])},
                          {"seq_us_per_reply", median(b.ms[f][1]) * 1000.0 / kSequential}};
  }
  std::printf("%s\n", out.dump().c_str());
  gtk_main_quit();
}

void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto& b = *static_cast<Bench*>(data);
  g_autofree char* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
  const std::string message = text;
  if (message == "loaded") {
    arm(b);
  } else if (message == "armed") {
    b.start = std::chrono::steady_clock::now();
    b.next_id = 1;
    if (b.sequential) {
      send(b, b.next_id++);
    } else {
      for (int id = 1; id <= kInFlight; ++id) send(b, id);
    }
  } else if (message == "next") {
    send(b, b.next_id++);
  } else if (message == "done") {
    const double elapsed =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - b.start).count();
    // The first round of each kind warms the engine up and is not kept.
    if (b.round > 0) b.ms[b.form][b.sequential ? 1 : 0].push_back(elapsed);
    b.sequential = !b.sequential;
    if (!b.sequential && ++b.form == kForms.size()) {
      b.form = 0;
      if (++b.round > b.rounds) return finish(b);
    }
    // A fresh document for every measurement, so that no form inherits
    // another's heap.
    webkit_web_view_load_html(b.view, kPage, "http://localhost/");
  }
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  Bench bench;
  if (argc > 1) bench.rounds = std::max(1, std::atoi(argv[1]));
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  g_signal_connect(content, "script-message-received::bench", G_CALLBACK(on_message), &bench);
  webkit_user_content_manager_register_script_message_handler(content, "bench");
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content, nullptr));
  g_object_unref(content);
  bench.view = WEBKIT_WEB_VIEW(view);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_show_all(window);
  webkit_web_view_load_html(bench.view, kPage, "http://localhost/");
  gtk_main();
  return 0;
}
