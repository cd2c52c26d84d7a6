#include "bridge/request.hpp"

#include <charconv>
#include <cmath>

#include <glib.h>

namespace pane::bridge {

namespace {

class Reader {
 public:
  explicit Reader(std::string_view text) : s_(text) {}

  Result<Request> request() {
    if (!is_valid_utf8_prefix()) return fail_at(bad_utf8_, "invalid UTF-8");
    skip_ws();
    if (at_end()) return fail("EOF while parsing a value");
    if (peek() != '{') {
      auto kind = value_kind_here();
      if (!kind) return std::move(kind).error();
      return fail("invalid type: " + *kind + ", expected a request object");
    }
    ++pos_;

    Request req;
    bool have_cmd = false, have_module = false, have_callback = false, have_error = false, have_key = false;
    skip_ws();
    if (peek_is('}')) {
      ++pos_;
    } else {
      while (true) {
        skip_ws();
        if (at_end()) return fail("EOF while parsing an object");
        if (peek() != '"') return fail("key must be a string");
        auto key = string();
        if (!key) return std::move(key).error();
        const std::string& k = *key;

        auto reserved = [&](bool& seen) -> Result<void> {
          if (seen) return fail("duplicate field `" + k + "`");
          seen = true;
          return colon();
        };
        if (k == "cmd") {
          if (auto r = reserved(have_cmd); !r) return std::move(r).error();
          auto v = string_value("a string");
          if (!v) return std::move(v).error();
          req.cmd = std::move(*v);
        } else if (k == kModuleField) {
          if (auto r = reserved(have_module); !r) return std::move(r).error();
          auto v = optional_string_value();
          if (!v) return std::move(v).error();
          req.module = std::move(*v);
        } else if (k == "callback" || k == "error") {
          const bool is_callback = k == "callback";
          if (auto r = reserved(is_callback ? have_callback : have_error); !r) return std::move(r).error();
          auto v = u64_value();
          if (!v) return std::move(v).error();
          (is_callback ? req.callback : req.error) = *v;
        } else if (k == kInvokeKeyField) {
          if (auto r = reserved(have_key); !r) return std::move(r).error();
          auto v = optional_string_value();
          if (!v) return std::move(v).error();
          req.invoke_key = std::move(*v);
        } else {
          if (auto r = colon(); !r) return std::move(r).error();
          auto v = value(1);
          if (!v) return std::move(v).error();
          req.payload[k] = std::move(*v);
        }

        skip_ws();
        if (at_end()) return fail("EOF while parsing an object");
        if (peek() == ',') {
          ++pos_;
          skip_ws();
          if (peek_is('}')) return fail("trailing comma");
          continue;
        }
        if (peek() == '}') {
          ++pos_;
          break;
        }
        return fail("expected `,` or `}`");
      }
    }
    // Reading stopped at the closing brace: missing fields are reported there.
    if (!have_cmd) return fail("missing field `cmd`");
    if (!have_callback) return fail("missing field `callback`");
    if (!have_error) return fail("missing field `error`");
    if (auto r = end(); !r) return std::move(r).error();
    return req;
  }

  Result<Json> document() {
    if (!is_valid_utf8_prefix()) return fail_at(bad_utf8_, "invalid UTF-8");
    auto v = value(0);
    if (!v) return v;
    if (auto r = end(); !r) return std::move(r).error();
    return v;
  }

 private:
  bool is_valid_utf8_prefix() {
    const char* bad = nullptr;
    if (g_utf8_validate_len(s_.data(), s_.size(), &bad)) return true;
    bad_utf8_ = static_cast<std::size_t>(bad - s_.data());
    return false;
  }

  bool at_end() const { return pos_ >= s_.size(); }
  char peek() const { return s_[pos_]; }
  bool peek_is(char c) const { return !at_end() && s_[pos_] == c; }

  void skip_ws() {
    while (!at_end()) {
      const char c = s_[pos_];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
      ++pos_;
    }
  }

  Error fail(std::string message) const { return fail_at(pos_, std::move(message)); }

  Error fail_at(std::size_t at, std::string message) const {
    // Position of the last character read, 1-based, as line and column.
    std::size_t line = 1, column = 0;
    const std::size_t stop = std::min(at, s_.size());
    for (std::size_t i = 0; i < stop; ++i) {
      if (s_[i] == '\n') {
        ++line;
        column = 0;
      } else {
        ++column;
      }
    }
    message += " at line " + std::to_string(line) + " column " + std::to_string(column);
    return Error::of(std::move(message));
  }

  Result<void> colon() {
    skip_ws();
    if (at_end()) return fail("EOF while parsing an object");
    if (peek() != ':') return fail("expected `:`");
    ++pos_;
    return {};
  }

  Result<void> end() {
    skip_ws();
    if (!at_end()) {
      ++pos_;
      return fail("trailing characters");
    }
    return {};
  }

  // The kind of the value that starts here, for "invalid type" texts; reads it.
  Result<std::string> value_kind_here() {
    const std::size_t start = pos_;
    auto v = value(1);
    if (!v) return std::move(v).error();
    return kind_of(*v, s_.substr(start, pos_ - start));
  }

  // The kind of a value for "invalid type" texts; numbers are shown as the
  // page wrote them, the rest as everywhere else.
  static std::string kind_of(const Json& v, std::string_view text) {
    if (v.is_number_float()) return "floating point `" + std::string(text) + "`";
    if (v.is_number()) return "integer `" + std::string(text) + "`";
    return json_kind(v);
  }

  Result<std::string> string_value(const char* expected) {
    skip_ws();
    if (peek_is('"')) return string();
    auto kind = value_kind_here();
    if (!kind) return std::move(kind).error();
    return fail("invalid type: " + *kind + ", expected " + expected);
  }

  Result<std::optional<std::string>> optional_string_value() {
    skip_ws();
    if (s_.substr(pos_, 4) == "null") {
      pos_ += 4;
      return std::optional<std::string>();
    }
    auto v = string_value("a string or null");
    if (!v) return std::move(v).error();
    return std::optional<std::string>(std::move(*v));
  }

  Result<std::uint64_t> u64_value() {
    skip_ws();
    const std::size_t start = pos_;
    auto v = value(1);
    if (!v) return std::move(v).error();
    const std::string_view text = s_.substr(start, pos_ - start);
    if (v->is_number_unsigned()) return v->get<std::uint64_t>();
    if (v->is_number_integer()) {
      const std::int64_t i = v->get<std::int64_t>();
      if (i >= 0) return static_cast<std::uint64_t>(i);
      return fail("invalid value: integer `" + std::string(text) + "`, expected u64");
    }
    return fail("invalid type: " + kind_of(*v, text) + ", expected u64");
  }

  Result<Json> value(int depth) {
    skip_ws();
    if (at_end()) return fail("EOF while parsing a value");
    const char c = peek();
    switch (c) {
      case '{': return object(depth + 1);
      case '[': return array(depth + 1);
      case '"': {
        auto s = string();
        if (!s) return std::move(s).error();
        return Json(std::move(*s));
      }
      case 't': return literal("true", Json(true));
      case 'f': return literal("false", Json(false));
      case 'n': return literal("null", Json(nullptr));
      default:
        if (c == '-' || (c >= '0' && c <= '9')) return number();
        ++pos_;
        return fail("expected value");
    }
  }

  Result<Json> literal(std::string_view word, Json v) {
    for (char w : word) {
      if (at_end()) return fail("EOF while parsing a value");
      if (s_[pos_] != w) {
        ++pos_;
        return fail("expected ident");
      }
      ++pos_;
    }
    return v;
  }

  Result<Json> object(int depth) {
    if (depth > kMaxJsonDepth) return fail("recursion limit exceeded");
    ++pos_;  // '{'
    Json obj = Json::object();
    skip_ws();
    if (peek_is('}')) {
      ++pos_;
      return obj;
    }
    while (true) {
      skip_ws();
      if (at_end()) return fail("EOF while parsing an object");
      if (peek() != '"') return fail("key must be a string");
      auto key = string();
      if (!key) return std::move(key).error();
      if (auto r = colon(); !r) return std::move(r).error();
      auto v = value(depth);
      if (!v) return v;
      obj[std::move(*key)] = std::move(*v);
      skip_ws();
      if (at_end()) return fail("EOF while parsing an object");
      const char c = s_[pos_++];
      if (c == '}') return obj;
      if (c != ',') return fail("expected `,` or `}`");
      skip_ws();
      if (peek_is('}')) return fail("trailing comma");
    }
  }

  Result<Json> array(int depth) {
    if (depth > kMaxJsonDepth) return fail("recursion limit exceeded");
    ++pos_;  // '['
    Json arr = Json::array();
    skip_ws();
    if (peek_is(']')) {
      ++pos_;
      return arr;
    }
    while (true) {
      auto v = value(depth);
      if (!v) return v;
      arr.push_back(std::move(*v));
      skip_ws();
      if (at_end()) return fail("EOF while parsing a list");
      const char c = s_[pos_++];
      if (c == ']') return arr;
      if (c != ',') return fail("expected `,` or `]`");
      skip_ws();
      if (peek_is(']')) return fail("trailing comma");
    }
  }

  Result<Json> number() {
    const std::size_t start = pos_;
    if (peek_is('-')) ++pos_;
    if (at_end()) return fail("EOF while parsing a value");
    if (peek() == '0') {
      ++pos_;
      if (!at_end() && peek() >= '0' && peek() <= '9') return fail("invalid number");
    } else if (peek() >= '1' && peek() <= '9') {
      while (!at_end() && peek() >= '0' && peek() <= '9') ++pos_;
    } else {
      return fail("invalid number");
    }
    bool is_float = false;
    if (peek_is('.')) {
      is_float = true;
      ++pos_;
      if (at_end() || peek() < '0' || peek() > '9') return fail("invalid number");
      while (!at_end() && peek() >= '0' && peek() <= '9') ++pos_;
    }
    if (peek_is('e') || peek_is('E')) {
      is_float = true;
      ++pos_;
      if (peek_is('+') || peek_is('-')) ++pos_;
      if (at_end() || peek() < '0' || peek() > '9') return fail("invalid number");
      while (!at_end() && peek() >= '0' && peek() <= '9') ++pos_;
    }
    const char* first = s_.data() + start;
    const char* last = s_.data() + pos_;
    if (!is_float) {
      if (*first == '-') {
        std::int64_t i = 0;
        if (std::from_chars(first, last, i).ec == std::errc()) return Json(i);
      } else {
        std::uint64_t u = 0;
        if (std::from_chars(first, last, u).ec == std::errc()) return Json(u);
      }
      // Integers beyond 64 bits are read as floating point.
    }
    // g_ascii_strtod ignores the locale (GTK sets one) and, unlike
    // from_chars, tells overflow (infinite) from underflow (zero).
    const std::string digits(first, last);
    const double d = g_ascii_strtod(digits.c_str(), nullptr);
    if (!std::isfinite(d)) return fail("number out of range");
    return Json(d);
  }

  static void append_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }

  Result<std::uint32_t> hex4() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      if (at_end()) return fail("EOF while parsing a string");
      const char c = s_[pos_++];
      v <<= 4;
      if (c >= '0' && c <= '9') v |= static_cast<std::uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f') v |= static_cast<std::uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') v |= static_cast<std::uint32_t>(c - 'A' + 10);
      else return fail("invalid escape");
    }
    return v;
  }

  Result<std::string> string() {
    ++pos_;  // opening quote
    std::string out;
    while (true) {
      // Copy the plain run up to the next quote, backslash or control byte.
      const std::size_t run_start = pos_;
      while (pos_ < s_.size()) {
        const unsigned char c = static_cast<unsigned char>(s_[pos_]);
        if (c == '"' || c == '\\' || c < 0x20) break;
        ++pos_;
      }
      out.append(s_.data() + run_start, pos_ - run_start);
      if (at_end()) return fail("EOF while parsing a string");
      const char c = s_[pos_++];
      if (c == '"') return out;
      if (c != '\\') return fail("control character (\\u0000-\\u001F) found while parsing a string");
      if (at_end()) return fail("EOF while parsing a string");
      const char e = s_[pos_++];
      switch (e) {
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case '/': out.push_back('/'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': {
          auto cp = hex4();
          if (!cp) return std::move(cp).error();
          std::uint32_t code = *cp;
          if (code >= 0xD800 && code <= 0xDBFF) {
            // A high surrogate needs a low one right after it; a lone
            // surrogate (which JSON.stringify escapes) becomes U+FFFD.
            if (s_.substr(pos_, 2) == "\\u") {
              const std::size_t save = pos_;
              pos_ += 2;
              auto low = hex4();
              if (!low) return std::move(low).error();
              if (*low >= 0xDC00 && *low <= 0xDFFF) {
                code = 0x10000 + ((code - 0xD800) << 10) + (*low - 0xDC00);
              } else {
                pos_ = save;
                code = 0xFFFD;
              }
            } else {
              code = 0xFFFD;
            }
          } else if (code >= 0xDC00 && code <= 0xDFFF) {
            code = 0xFFFD;
          }
          append_utf8(out, code);
          break;
        }
        default: return fail("invalid escape");
      }
    }
  }

  std::string_view s_;
  std::size_t pos_ = 0;
  std::size_t bad_utf8_ = 0;
};

}  // namespace

Result<Request> parse_request(std::string_view text) { return Reader(text).request(); }

Result<Json> parse_json(std::string_view text) { return Reader(text).document(); }

}  // namespace pane::bridge
