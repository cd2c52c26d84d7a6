/*
 * Answers the app scheme's requests inside a web context, from an asset table held in memory.
 * Registration marks the scheme secure and installs one request callback per context; the callback
 * then turns each URI into a body with a content type, or into an error. The callback's data and
 * the record of registered schemes both belong to the context, which frees them through the
 * destroy functions given here.
 */
#include "window/scheme_handler.hpp"

#include <memory>
#include <set>
#include <string>

#include "assets/scheme.hpp"
#include "program/own_page_texts.hpp"

namespace pane::window {

namespace {

constexpr char kRegisteredKey[] = "pane-registered-schemes";

// Shares ownership of the table, so it outlives the caller's own pointer for as long as the
// callback is installed.
struct SchemeHandler {
  std::shared_ptr<const assets::AssetTable> table;
};

// The view need not end in a null byte, so its length bounds what is read.
void finish_with_error(WebKitURISchemeRequest* request, GFileError code, std::string_view message) {
  g_autoptr(GError) error = g_error_new(G_FILE_ERROR, code, "%.*s", static_cast<int>(message.size()), message.data());
  webkit_uri_scheme_request_finish_error(request, error);
}

void delete_string(gpointer p) { delete static_cast<std::string*>(p); }

// Each path finishes the request exactly once; an unfinished one would leave the page waiting.
void on_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto* handler = static_cast<const SchemeHandler*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  if (!uri) {
    finish_with_error(request, G_FILE_ERROR_INVAL, assets::kNoUriMessage);
    return;
  }
  // The own pages' texts are the catalog's, in the language of this run:
  // made here, never kept in the asset table.
  auto response =
      assets::requested_name(uri) == own_page_texts::kScriptName
          ? Result<assets::SchemeResponse>(assets::SchemeResponse{own_page_texts::script(), "text/javascript"})
          : assets::serve(*handler->table, uri, assets::stderr_sink);
  if (!response) {
    finish_with_error(request, G_FILE_ERROR_NOENT, assets::kNotFoundMessage);
    return;
  }
  // Hand the body to GLib without copying it: the bytes own it from here.
  auto* body = new std::string(std::move(response->body));
  // The free function gets the string object, not its characters, so the string must stay
  // unchanged until then.
  g_autoptr(GBytes) bytes = g_bytes_new_with_free_func(body->data(), body->size(), &delete_string, body);
  // The stream holds its own reference to the bytes, so the body survives this function's return.
  g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(bytes);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(g_bytes_get_size(bytes)),
                                   response->content_type.c_str());
}

}  // namespace

Result<void> register_app_scheme(WebKitWebContext* context, std::shared_ptr<const assets::AssetTable> table) {
  const std::string scheme(kScheme);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  if (!security) return Error::of("Fail to fetch security manager");
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());

  auto* registered = static_cast<std::set<std::string>*>(g_object_get_data(G_OBJECT(context), kRegisteredKey));
  if (!registered) {
    registered = new std::set<std::string>();
    g_object_set_data_full(G_OBJECT(context), kRegisteredKey, registered,
                           [](gpointer p) { delete static_cast<std::set<std::string>*>(p); });
  }
  // On a second call the first table keeps answering and the new one is dropped.
  if (registered->contains(scheme)) {
    // "Duplicate custom protocol registered: pane": creation goes on.
    return {};
  }
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), &on_request, new SchemeHandler{std::move(table)},
                                         [](gpointer p) { delete static_cast<SchemeHandler*>(p); });
  registered->insert(scheme);
  return {};
}

}  // namespace pane::window
