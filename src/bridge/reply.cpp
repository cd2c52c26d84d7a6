/*
 * Turns JSON values into JavaScript source text for a page to run. Replies pass through
 * reply_value_form, which picks a plain literal or a JSON.parse call; error and event scripts
 * embed their values directly as literals. No state is kept between calls.
 */
#include "bridge/reply.hpp"

#include "support/concat.hpp"

namespace pane::bridge {

std::string reply_value_form(const Json& value) {
  std::string v = to_json(value);
  if (v.size() > kJsonParseThreshold && (v.front() == '{' || v.front() == '[')) {
    std::string e;
    // The wrapper adds 14 characters, within the spare 16; the extra sixteenth is room for
    // escapes.
    e.reserve(v.size() + v.size() / 16 + 16);
    append_all(e, "JSON.parse('");
    for (const char c : v) {
      // The page decodes the quoted literal before JSON.parse sees it, so a JSON \n must be
      // written \\n to arrive intact.
      if (c == '\'' || c == '\\') e.push_back('\\');
      e.push_back(c);
    }
    append_all(e, "')");
    // The limit counts the added escapes; a form that reaches it is dropped for the plain literal.
    if (e.size() < kMaxJsonParseForm) return e;
  }
  return v;
}

std::string reply_script(std::uint64_t callback_id, const Json& value) {
  // Kept short: the page compiles one of these for every reply.
  const std::string id = std::to_string(callback_id);
  const std::string form = reply_value_form(value);
  return concat(
      "\nif (window[\"_", id, "\"]) window[\"_", id, "\"](", form,
      ");\nelse console.warn(\"[PANE] Couldn't find callback id ", id,
      " in window. This happens when the app is reloaded while C++ is running an asynchronous operation.\");");
}

std::string json_error_script(std::string_view description) {
  return concat("console.error(", json_string(concat("JSON error: ", description)), ")");
}

std::string event_script(std::string_view delivery_fn, std::string_view event,
                         const std::optional<std::string>& source_label, const Json& payload) {
  std::string s = "(function () { const fn = window[";
  // The delivery name is a UUID, but it still goes through the writer.
  append_json_string(s, delivery_fn);
  append_all(s, "]; fn && fn({event: ");
  append_json_string(s, event);
  append_all(s, ", windowLabel: ");
  // Without a source label the page gets the literal null, not a string.
  if (source_label)
    append_json_string(s, *source_label);
  else
    append_all(s, "null");
  append_all(s, ", payload: ");
  append_json(s, payload);
  append_all(s, "}) })()");
  return s;
}

}  // namespace pane::bridge
