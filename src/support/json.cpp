#include "support/json.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace pane {

namespace {

// nlohmann writes U+2028/U+2029 raw; they end a line in older script
// engines, so rewrite them as escapes. The bytes E2 80 A8/A9 only occur
// inside strings, so this never touches structure. The text after the first
// hit is rebuilt in one pass: replacing in place would shift the rest of a
// page's text once for every separator in it.
void escape_line_separators(std::string& out, std::size_t from) {
  const auto next = [&](std::size_t pos) {
    while (true) {
      // A byte search, not a string one: no terminator is wanted.
      const void* hit =
          std::memchr(out.data() + pos, '\xE2', out.size() - pos);  // NOLINT(bugprone-not-null-terminated-result)
      if (!hit) return std::string::npos;
      pos = static_cast<std::size_t>(static_cast<const char*>(hit) - out.data());
      if (pos + 2 < out.size() && out[pos + 1] == '\x80' && (out[pos + 2] == '\xA8' || out[pos + 2] == '\xA9')) {
        return pos;
      }
      ++pos;
    }
  };
  std::size_t hit = next(from);
  if (hit == std::string::npos) return;
  std::string rebuilt;
  // Each separator grows from 3 bytes to 6.
  rebuilt.reserve(out.size() + (out.size() - hit) + 16);
  rebuilt.append(out, 0, hit);
  std::size_t pos = hit;
  while (hit != std::string::npos) {
    rebuilt.append(out, pos, hit - pos);
    rebuilt += out[hit + 2] == '\xA8' ? "\\u2028" : "\\u2029";
    pos = hit + 3;
    hit = next(pos);
  }
  rebuilt.append(out, pos, std::string::npos);
  out.swap(rebuilt);
}

std::string float_text(double d) {
  // The shortest text that reads back as the same number, always with a
  // decimal point or exponent so that it reads as a float.
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, d);
  std::string s(buf, r.ptr);
  if (std::isfinite(d) && s.find_first_of(".eE") == std::string::npos) s += ".0";
  return s;
}

}  // namespace

void append_json(std::string& out, const Json& value) {
  // Serialise straight into `out`: replies can be many megabytes.
  const std::size_t from = out.size();
  nlohmann::detail::serializer<Json> writer(nlohmann::detail::output_adapter<char>(out), ' ',
                                            Json::error_handler_t::replace);
  writer.dump(value, false, false, 0);
  escape_line_separators(out, from);
}

std::string to_json(const Json& value) {
  std::string out;
  append_json(out, value);
  return out;
}

void append_json_string(std::string& out, std::string_view text) { append_json(out, Json(std::string(text))); }

std::string json_string(std::string_view text) {
  std::string out;
  append_json_string(out, text);
  return out;
}

std::string json_kind(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer: return "integer `" + std::to_string(v.get<std::int64_t>()) + "`";
    case Json::value_t::number_unsigned: return "integer `" + std::to_string(v.get<std::uint64_t>()) + "`";
    case Json::value_t::number_float: return "floating point `" + float_text(v.get<double>()) + "`";
    case Json::value_t::string: return "string " + to_json(v);
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "value";
  }
}

}  // namespace pane
