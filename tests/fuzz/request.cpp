// The bridge request reader, fed any text a page could post. Every outcome
// is a request or one of the reader's fault texts with a line and column
// that exist in the text. A request agrees with the plain JSON reading of
// the same text, and its payload, written by the JSON writer, reads back
// equal; so does the whole request.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "bridge/request.hpp"
#include "check.hpp"
#include "support/json.hpp"
#include "support/json_reader.hpp"

namespace pane::fuzz {
namespace {

using bridge::kInvokeKeyField;
using bridge::kModuleField;

// "<description> at line L column C", L and C naming a place in `text`.
std::string_view check_position(std::string_view text, std::string_view fault) {
  // Splits the fault at its position, reads both numbers, then walks the text to see that the
  // place exists. The result is a view into `fault`, so it lasts only as long as the message it
  // came from.
  constexpr std::string_view kAt = " at line ";
  constexpr std::string_view kColumn = " column ";
  // Searched from the end, because a type fault can quote a string of the page that itself holds "
  // at line ".
  const auto at = fault.rfind(kAt);
  require(at != std::string_view::npos, "fault without position", fault);
  const std::string_view tail = fault.substr(at + kAt.size());
  const auto col = tail.find(kColumn);
  require(col != std::string_view::npos, "fault without column", fault);
  std::size_t line = 0, column = 0;
  const auto l = std::from_chars(tail.data(), tail.data() + col, line);
  const auto c = std::from_chars(tail.data() + col + kColumn.size(), tail.data() + tail.size(), column);
  // Besides the error code, the end pointer has to reach the end of the digits, so "3x" is
  // refused, as is an empty or overflowing number.
  require(l.ec == std::errc() && l.ptr == tail.data() + col, "line is not a number", fault);
  require(c.ec == std::errc() && c.ptr == tail.data() + tail.size(), "column is not a number", fault);
  require(line >= 1, "line numbers start at 1", fault);

  std::size_t current = 1, length = 0;
  for (const char ch : text) {
    if (current == line) {
      if (ch == '\n') break;
      ++length;
    } else if (ch == '\n') {
      ++current;
    }
  }
  // Has to come before the column check: when the line was not reached, `length` is still 0 and
  // says nothing about it.
  require(current == line, "the fault names a line the text does not have", fault);
  require(column <= length, "the fault names a column past the end of its line", fault);
  return fault.substr(0, at);
}

// Kinds without a quoted value have to match whole; strings and numbers are followed by the page's
// own value, so only their beginning is compared.
bool is_kind(std::string_view k) {
  return k == "null" || k == "boolean `true`" || k == "boolean `false`" || k == "sequence" || k == "map" ||
         starts_with_any(k, {"string \"", "integer `", "floating point `"});
}

void check_description(std::string_view d) {
  static constexpr std::string_view kFixed[] = {
      "invalid UTF-8",
      "EOF while parsing a value",
      "EOF while parsing an object",
      "EOF while parsing a list",
      "EOF while parsing a string",
      "key must be a string",
      "trailing comma",
      "expected `,` or `}`",
      "expected `,` or `]`",
      "expected `:`",
      "trailing characters",
      "expected value",
      "expected ident",
      "recursion limit exceeded",
      "invalid number",
      "number out of range",
      "control character (\\u0000-\\u001F) found while parsing a string",
      "invalid escape",
      "missing field `cmd`",
      "missing field `callback`",
      "missing field `error`",
      "duplicate field `cmd`",
      "duplicate field `callback`",
      "duplicate field `error`",
      "duplicate field `__paneModule`",
      "duplicate field `__invokeKey`",
  };
  // Whole matches only, so a fixed text with anything added falls through to the type and value
  // faults and fails there.
  for (const auto f : kFixed) {
    if (d == f) return;
  }
  require(one_printable_line(d), "a fault description spans lines", d);
  for (const std::string_view head : {"invalid type: ", "invalid value: "}) {
    if (!d.starts_with(head)) continue;
    // The last ", expected " is the reader's own, since a quoted string before it may hold the
    // same words.
    const auto expected = d.rfind(", expected ");
    require(expected != std::string_view::npos, "type fault without what was expected", d);
    require(is_kind(d.substr(head.size(), expected - head.size())), "type fault names no kind", d);
    // 11 is the length of ", expected ", both spaces included.
    const std::string_view wanted = d.substr(expected + 11);
    if (head == "invalid value: ") {
      // The one value fault accepted is a negative integer where u64 is wanted, such as "invalid
      // value: integer `-1`, expected u64".
      require(wanted == "u64" && d.substr(head.size()).starts_with("integer `-"), "value fault of another kind", d);
    } else {
      require(wanted == "a request object" || wanted == "a string" || wanted == "a string or null" || wanted == "u64",
              "type fault expects something undocumented", d);
    }
    return;
  }
  broken("undocumented fault", d);
}

// For a request read in Check mode, the payload comparison means something only after read_payload
// has run on it.
bool same(const bridge::Request& a, const bridge::Request& b) {
  return a.cmd == b.cmd && a.module == b.module && a.callback == b.callback && a.error == b.error &&
         a.invoke_key == b.invoke_key && a.payload == b.payload;
}

// A request read back from the document reader's view of the same text.
void check_against_document(const bridge::Request& req, const Json& doc) {
  require(doc.is_object(), "a request that is not an object");
  // The document's keys are unique already: appended in order, without the
  // member lookup of operator[] that would make this check quadratic and
  // hide the reader's own cost.
  Json rest = Json::object();
  // The reference reaches the container beneath the object, so emplace_back appends without
  // searching for the key first.
  Json::object_t::Container& rest_members = rest.get_ref<Json::object_t&>();
  for (auto it = doc.begin(); it != doc.end(); ++it) {
    const std::string& k = it.key();
    const Json& v = it.value();
    if (k == "cmd") {
      require(v.is_string() && v.get_ref<const std::string&>() == req.cmd, "cmd differs from the document");
    } else if (k == "callback" || k == "error") {
      // True for signed and unsigned integers alike, so ids in the upper half of the u64 range
      // pass too.
      require(v.is_number_integer(), "callback id is not an integer");
      require(v.get<std::uint64_t>() == (k == "callback" ? req.callback : req.error), "callback id differs");
    } else if (k == kModuleField || k == kInvokeKeyField) {
      const auto& field = k == kModuleField ? req.module : req.invoke_key;
      // A null counts as absent: the request must then hold an empty optional, not an empty
      // string.
      if (v.is_null()) {
        require(!field.has_value(), "a null field reads as present", k);
      } else {
        require(v.is_string() && field == v.get<std::string>(), "optional field differs", k);
      }
    } else {
      // Whatever is not a reserved key belongs to the payload, in the order of the document.
      rest_members.emplace_back(k, v);
    }
  }
  require(rest == req.payload, "payload differs from the document less the reserved keys");
}

void check_round_trip(const bridge::Request& req) {
  const std::string written = to_json(req.payload);
  require(one_printable_line(written), "written payload holds a raw control character", written);
  // JSON allows U+2028 and U+2029 raw inside strings, so reading the text back would not show that
  // the writer left them unescaped.
  require(written.find("\xE2\x80\xA8") == std::string::npos && written.find("\xE2\x80\xA9") == std::string::npos,
          "written payload holds a raw line or paragraph separator", written);
  const auto back = parse_json(written);
  // The message is picked by the same test as the condition, so error() is asked only of a result
  // that has one.
  require(back.ok(), "written payload does not read back", back.ok() ? "" : back.error().message);
  require(*back == req.payload, "payload changed on its way through the writer", written);

  // Starts from a copy of the payload, which check_against_document has already shown to be free
  // of the reserved keys, so the assignments below add members and overwrite none.
  Json whole = req.payload;
  whole["cmd"] = req.cmd;
  whole["callback"] = req.callback;
  whole["error"] = req.error;
  // An empty optional is left out rather than written as null. A page that sent null gets a text
  // without the key here, and both must read as the same request.
  if (req.module) whole[std::string(kModuleField)] = *req.module;
  if (req.invoke_key) whole[std::string(kInvokeKeyField)] = *req.invoke_key;
  const auto again = bridge::parse_request(to_json(whole));
  require(again.ok(), "written request does not read back", again.ok() ? "" : again.error().message);
  require(same(*again, req), "request changed on its way through the writer");
}

}  // namespace
}  // namespace pane::fuzz

// Reads the text twice, as a request and as plain JSON. A refused request has its fault checked;
// an accepted one is compared with the document, written and read back, then read again in two
// steps.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pane;
  using namespace pane::fuzz;
  // A view over the fuzzer's bytes, which may hold NULs and have no terminator, so the length has
  // to travel with the pointer.
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto req = bridge::parse_request(text);
  const auto doc = parse_json(text);
  if (!req.ok()) {
    // Both modes must give the same message, position included, so a bad payload has to be found
    // even when none is built.
    const auto checked = bridge::parse_request(text, bridge::PayloadMode::Check);
    require(!checked.ok() && checked.error().message == req.error().message,
            "a check finds another fault than a full read", req.error().message);
    // The position comes off first, because check_description compares the fixed texts whole.
    const std::string_view description = check_position(text, req.error().message);
    check_description(description);
    if (doc.ok()) {
      // Valid JSON fails only for what a request adds: its shape and fields.
      require(
          starts_with_any(description, {"missing field `", "duplicate field `", "invalid type: ", "invalid value: "}),
          "JSON the document reader takes fails as a syntax error", description);
    }
    return 0;
  }
  // Must hold before `*doc` is used below. The reverse is not demanded: valid JSON may still fail
  // as a request.
  require(doc.ok(), "a request the document reader refuses", doc.ok() ? "" : doc.error().message);
  check_against_document(*req, *doc);
  check_round_trip(*req);

  // The way the bridge reads a message: checked first, the payload built
  // afterwards from the places the check recorded.
  auto checked = bridge::parse_request(text, bridge::PayloadMode::Check);
  require(checked.ok(), "a request fails when only checked", checked.ok() ? "" : checked.error().message);
  // The recorded places refer to this text, so the same text has to be passed again.
  const auto built = bridge::read_payload(text, *checked);
  require(built.ok(), "a checked payload does not build", built.ok() ? "" : built.error().message);
  require(same(*checked, *req), "a checked request differs from one built at once");
  return 0;
}
