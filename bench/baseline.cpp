// The baseline: the least a GTK 3 + WebKitGTK program must do for the same
// job as the product. One full-screen window with one web view on a
// persistent data directory, the `pane` scheme registered as secure and
// answered from memory, the same start page, and a raw message handler that
// answers `{id, name}` by evaluating `window['_' + id](greeting)`.
// Benchmarks compare the product with this program, run by run.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "bench_pages.hpp"
#include "support/bench_marks.hpp"

namespace {

std::string page_for(std::string_view uri) {
  std::string_view path = uri.substr(std::string_view("pane://localhost").size());
  if (const auto cut = path.find_first_of("?#"); cut != std::string_view::npos) path = path.substr(0, cut);
  std::string_view body = path == "/bench.html" ? bench::bench_html : bench::index_html;
  std::string page(body);
  const std::string marker = "@PANE_SERVICE_URL@";
  // Each search restarts at the front, so the loop ends only if the replacement text doesn't
  // contain the marker.
  for (std::size_t pos; (pos = page.find(marker)) != std::string::npos;)
    page.replace(pos, marker.size(), BENCH_SERVICE_URL);
  return page;
}

void on_scheme(WebKitURISchemeRequest* request, gpointer) {
  auto* body = new std::string(page_for(webkit_uri_scheme_request_get_uri(request)));
  // The bytes borrow the string's buffer instead of copying the page. The string therefore lives
  // on the heap and is deleted with the last reference to the bytes; the stream holds its own, so
  // both local references can be dropped below.
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(g_bytes_get_size(bytes)), "text/html");
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// The signal passes only the content manager, so the view to answer in comes through the user
// data. The page must post JSON text, not an object, because the value is converted to a string
// before parsing.
void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer view) {
  char* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
  const auto request = nlohmann::json::parse(text);
  g_free(text);
  std::string greeting = "Hello, " + request["name"].get<std::string>() + "! You've been greeted from C++!";
  // Dumping the greeting as JSON quotes and escapes it, so a name with quotes stays one string
  // literal. With id 7 and name Ann the script is window['_7']("Hello, Ann! You've been greeted
  // from C++!").
  std::string script = "window['_" + std::to_string(request["id"].get<std::uint64_t>()) + "'](" +
                       nlohmann::json(std::move(greeting)).dump() + ")";
  webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(view), script.data(), static_cast<gssize>(script.size()), nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  const char* uri = webkit_web_view_get_uri(view);
  const bool app_page = uri && g_str_has_prefix(uri, "pane:");
  // Every committed pane: page sets this mark, not just the first.
  if (event == WEBKIT_LOAD_COMMITTED && app_page) pane::bench_mark("start-committed");
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // The mark is set when the navigation is proposed, before the engine has decided on it.
    if (uri && !g_str_has_prefix(uri, "pane:")) pane::bench_mark("service-navigation");
  }
  return FALSE;  // the engine decides, as it would without this handler
}

}  // namespace

int main(int argc, char** argv) {
  pane::bench_mark("main");
  gtk_init(&argc, &argv);
  pane::bench_mark("gtk");
  const std::string data = std::string(g_get_user_data_dir()) + "/pane-baseline";
  g_mkdir_with_parents(data.c_str(), 0777);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "ZudedidOvavaz");
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  gtk_window_fullscreen(GTK_WINDOW(window));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new("base-data-directory", data.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  // Without this call cookies would stay in memory, even with a data directory.
  webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(manager),
                                               (data + "/cookies").c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_TEXT);
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context), "pane");
  // The scheme must be known to the context before the first load below, which on_scheme answers.
  webkit_web_context_register_uri_scheme(context, "pane", on_scheme, nullptr, nullptr);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // Both properties can be set only at construction, hence the generic constructor.
  GtkWidget* view =
      GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
  pane::bench_mark("web-view");
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  // Connected before the handler is registered, so no message can slip by; the signal detail must
  // equal the registered name.
  g_signal_connect(content, "script-message-received::bench", G_CALLBACK(on_message), view);
  webkit_user_content_manager_register_script_message_handler(content, "bench");

  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "pane://localhost");
  // Loading is asynchronous, so this marks the request, not a loaded page.
  pane::bench_mark("first-load");
  gtk_main();
  return 0;
}
