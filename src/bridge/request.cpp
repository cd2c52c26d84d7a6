#include "bridge/request.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <glib.h>

#include "support/text.hpp"

namespace pane::bridge {

namespace {

// Members in the order the page wrote them. A repeated key keeps its first
// place and takes the last value, as ordered_json's own operator[] does.
// Repeats are found once the object is complete, by a stable sort of the
// member positions by key: its worst case is its average case, O(n log n)
// comparisons, whatever names a page chooses. (An index by hash is not: the
// standard library's string hash has a fixed seed and invertible steps, so
// a page can make any number of names share one hash value.)
class ObjectBuilder {
 public:
  ObjectBuilder() = default;
  ObjectBuilder(const ObjectBuilder&) = delete;
  ObjectBuilder& operator=(const ObjectBuilder&) = delete;

  // For an object whose member count is known beforehand.
  void reserve(std::size_t members) { members_.reserve(members); }

  void set(std::string key, Json value) { members_.emplace_back(std::move(key), std::move(value)); }

  Json take() {
    Json object = Json::object();
    auto& out = object.get_ref<Json::object_t&>();
    const std::vector<bool> repeated = merge_repeats();
    out.reserve(members_.size());
    for (std::size_t i = 0; i < members_.size(); ++i) {
      if (!repeated[i]) out.emplace_back(std::move(members_[i].first), std::move(members_[i].second));
    }
    members_.clear();
    return object;
  }

 private:
  static constexpr std::size_t kScanLimit = 8;  // smaller objects are scanned

  // Moves the last value of every repeated key to the key's first member,
  // and marks the later members to be left out.
  std::vector<bool> merge_repeats() {
    const std::size_t n = members_.size();
    std::vector<bool> repeated(n, false);
    if (n <= kScanLimit) {
      for (std::size_t i = 1; i < n; ++i) {
        for (std::size_t first = 0; first < i; ++first) {
          if (!repeated[first] && members_[first].first == members_[i].first) {
            members_[first].second = std::move(members_[i].second);
            repeated[i] = true;
            break;
          }
        }
      }
      return repeated;
    }
    std::vector<std::uint32_t> order(n);  // a text WebKit can deliver has far fewer than 2^32 members
    for (std::size_t i = 0; i < n; ++i) order[i] = static_cast<std::uint32_t>(i);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return members_[a].first < members_[b].first; });
    // Equal keys are now adjacent, in the order the page wrote them.
    for (std::size_t run = 0; run < n;) {
      std::size_t last = run;
      while (last + 1 < n && members_[order[last + 1]].first == members_[order[run]].first) ++last;
      if (last != run) {
        members_[order[run]].second = std::move(members_[order[last]].second);
        for (std::size_t i = run + 1; i <= last; ++i) repeated[order[i]] = true;
      }
      run = last + 1;
    }
    return repeated;
  }

  std::vector<std::pair<std::string, Json>> members_;
};

class Reader {
 public:
  explicit Reader(std::string_view text) : s_(text) {}

  Result<Request> request(PayloadMode mode) {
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
    ObjectBuilder payload;
    bool have_cmd = false, have_module = false, have_callback = false, have_error = false, have_key = false;
    skip_ws();
    if (peek_is('}')) {
      ++pos_;
    } else {
      while (true) {
        skip_ws();
        if (at_end()) return fail("EOF while parsing an object");
        if (peek() != '"') return fail("key must be a string");
        const std::size_t key_at = pos_;
        std::string k;
        if (auto r = string(&k); !r) return std::move(r).error();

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
          if (mode == PayloadMode::build) {
            Json v;
            if (auto r = value(1, &v); !r) return std::move(r).error();
            payload.set(std::move(k), std::move(v));
          } else {
            // Only checked now; built later from here if the message is kept.
            if (auto r = value(1, nullptr); !r) return std::move(r).error();
            req.payload_members.push_back(key_at);
          }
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
    req.payload = payload.take();
    return req;
  }

  // The payload members of a request that was checked before: the text
  // between them has been read already, so no fault can occur here.
  Result<Json> payload_at(const std::vector<std::size_t>& members) {
    ObjectBuilder payload;
    payload.reserve(members.size());
    for (const std::size_t at : members) {
      pos_ = at;
      std::string k;
      if (auto r = string(&k); !r) return std::move(r).error();
      if (auto r = colon(); !r) return std::move(r).error();
      Json v;
      if (auto r = value(1, &v); !r) return std::move(r).error();
      payload.set(std::move(k), std::move(v));
    }
    return payload.take();
  }

  Result<Json> document() {
    if (!is_valid_utf8_prefix()) return fail_at(bad_utf8_, "invalid UTF-8");
    Json v;
    if (auto r = value(0, &v); !r) return std::move(r).error();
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

  // Reads the value that starts here for an "invalid type" text, and gives
  // its kind. Objects and arrays are named by their first character alone,
  // so they are only checked, never built.
  Result<std::string> value_kind_here() {
    skip_ws();
    const std::size_t start = pos_;
    if (peek_is('{') || peek_is('[')) {
      const bool object = peek() == '{';
      if (auto r = value(1, nullptr); !r) return std::move(r).error();
      return std::string(object ? "map" : "sequence");
    }
    if (peek_is('"')) {
      // The page's own text, quoted in a console line that it alone sees:
      // a long one is cut, so that a message of many megabytes costs a scan,
      // not a copy of it in every step of building the line.
      std::string text;
      if (auto r = string(&text, kQuotedStringLimit + 1); !r) return std::move(r).error();
      if (text.size() <= kQuotedStringLimit) return json_kind(Json(std::move(text)));
      std::size_t cut = kQuotedStringLimit;
      while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;  // a whole character
      text.resize(cut);
      text += "\u2026";
      return "string " + json_string(text) + " (cut)";
    }
    Json v;
    if (auto r = value(1, &v); !r) return std::move(r).error();
    return kind_of(v, s_.substr(start, pos_ - start));
  }

  // Longer strings are shown by their start in reader faults.
  static constexpr std::size_t kQuotedStringLimit = 1024;

  // The kind of a value for "invalid type" texts; numbers are shown as the
  // page wrote them, the rest as everywhere else.
  static std::string kind_of(const Json& v, std::string_view text) {
    if (v.is_number_float()) return "floating point `" + std::string(text) + "`";
    if (v.is_number()) return "integer `" + std::string(text) + "`";
    return json_kind(v);
  }

  Result<std::string> string_value(const char* expected) {
    skip_ws();
    if (peek_is('"')) {
      std::string out;
      if (auto r = string(&out); !r) return std::move(r).error();
      return out;
    }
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
    if (!peek_is('-') && !(peek_is('0') || (!at_end() && peek() >= '1' && peek() <= '9'))) {
      auto kind = value_kind_here();
      if (!kind) return std::move(kind).error();
      return fail("invalid type: " + *kind + ", expected u64");
    }
    const std::size_t start = pos_;
    Json v;
    if (auto r = value(1, &v); !r) return std::move(r).error();
    const std::string_view text = s_.substr(start, pos_ - start);
    if (v.is_number_unsigned()) return v.get<std::uint64_t>();
    if (v.is_number_integer()) {
      const std::int64_t i = v.get<std::int64_t>();
      if (i >= 0) return static_cast<std::uint64_t>(i);
      return fail("invalid value: integer `" + std::string(text) + "`, expected u64");
    }
    return fail("invalid type: " + kind_of(v, text) + ", expected u64");
  }

  // Reads one value into `out`, or only checks it when `out` is null.
  Result<void> value(int depth, Json* out) {
    skip_ws();
    if (at_end()) return fail("EOF while parsing a value");
    const char c = peek();
    switch (c) {
      case '{': return object(depth + 1, out);
      case '[': return array(depth + 1, out);
      case '"': {
        if (!out) return string(nullptr);
        std::string s;
        if (auto r = string(&s); !r) return r;
        *out = Json(std::move(s));
        return {};
      }
      case 't': return literal("true", Json(true), out);
      case 'f': return literal("false", Json(false), out);
      case 'n': return literal("null", Json(nullptr), out);
      default:
        if (c == '-' || (c >= '0' && c <= '9')) return number(out);
        ++pos_;
        return fail("expected value");
    }
  }

  Result<void> literal(std::string_view word, Json v, Json* out) {
    for (char w : word) {
      if (at_end()) return fail("EOF while parsing a value");
      if (s_[pos_] != w) {
        ++pos_;
        return fail("expected ident");
      }
      ++pos_;
    }
    if (out) *out = std::move(v);
    return {};
  }

  Result<void> object(int depth, Json* out) {
    if (depth > kMaxJsonDepth) return fail("recursion limit exceeded");
    ++pos_;  // '{'
    std::optional<ObjectBuilder> members;
    if (out) members.emplace();
    skip_ws();
    if (peek_is('}')) {
      ++pos_;
      if (out) *out = members->take();
      return {};
    }
    while (true) {
      skip_ws();
      if (at_end()) return fail("EOF while parsing an object");
      if (peek() != '"') return fail("key must be a string");
      std::string key;
      if (auto r = string(out ? &key : nullptr); !r) return r;
      if (auto r = colon(); !r) return r;
      if (out) {
        Json v;
        if (auto r = value(depth, &v); !r) return r;
        members->set(std::move(key), std::move(v));
      } else if (auto r = value(depth, nullptr); !r) {
        return r;
      }
      skip_ws();
      if (at_end()) return fail("EOF while parsing an object");
      const char c = s_[pos_++];
      if (c == '}') {
        if (out) *out = members->take();
        return {};
      }
      if (c != ',') return fail("expected `,` or `}`");
      skip_ws();
      if (peek_is('}')) return fail("trailing comma");
    }
  }

  Result<void> array(int depth, Json* out) {
    if (depth > kMaxJsonDepth) return fail("recursion limit exceeded");
    ++pos_;  // '['
    Json arr = out ? Json::array() : Json();
    skip_ws();
    if (peek_is(']')) {
      ++pos_;
      if (out) *out = std::move(arr);
      return {};
    }
    while (true) {
      if (out) {
        Json v;
        if (auto r = value(depth, &v); !r) return r;
        arr.push_back(std::move(v));
      } else if (auto r = value(depth, nullptr); !r) {
        return r;
      }
      skip_ws();
      if (at_end()) return fail("EOF while parsing a list");
      const char c = s_[pos_++];
      if (c == ']') {
        if (out) *out = std::move(arr);
        return {};
      }
      if (c != ',') return fail("expected `,` or `]`");
      skip_ws();
      if (peek_is(']')) return fail("trailing comma");
    }
  }

  Result<void> number(Json* out) {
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
        if (std::from_chars(first, last, i).ec == std::errc()) {
          if (out) *out = Json(i);
          return {};
        }
      } else {
        std::uint64_t u = 0;
        if (std::from_chars(first, last, u).ec == std::errc()) {
          if (out) *out = Json(u);
          return {};
        }
      }
      // Integers beyond 64 bits are read as floating point.
    }
    // g_ascii_strtod ignores the locale (GTK sets one) and, unlike
    // from_chars, tells overflow (infinite) from underflow (zero). A check
    // needs it too: a number out of range is a fault.
    const std::string digits(first, last);
    const double d = g_ascii_strtod(digits.c_str(), nullptr);
    if (!std::isfinite(d)) return fail("number out of range");
    if (out) *out = Json(d);
    return {};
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
      if (c >= '0' && c <= '9')
        v |= static_cast<std::uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f')
        v |= static_cast<std::uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F')
        v |= static_cast<std::uint32_t>(c - 'A' + 10);
      else
        return fail("invalid escape");
    }
    return v;
  }

  // Reads a string into `out`, or only checks it when `out` is null. Past
  // `limit` bytes the rest is only checked (a cut may split a character).
  Result<void> string(std::string* out, std::size_t limit = std::string::npos) {
    ++pos_;  // opening quote
    std::string scratch;
    std::string& text = out ? *out : scratch;
    while (true) {
      // Copy the plain run up to the next quote, backslash or control byte.
      const std::size_t run_start = pos_;
      while (pos_ < s_.size()) {
        const unsigned char c = static_cast<unsigned char>(s_[pos_]);
        if (c == '"' || c == '\\' || c < 0x20) break;
        ++pos_;
      }
      if (out && text.size() < limit)
        text.append(s_.data() + run_start, std::min(pos_ - run_start, limit - text.size()));
      if (at_end()) return fail("EOF while parsing a string");
      const char c = s_[pos_++];
      if (c == '"') return {};
      if (c != '\\') return fail("control character (\\u0000-\\u001F) found while parsing a string");
      if (at_end()) return fail("EOF while parsing a string");
      const char e = s_[pos_++];
      switch (e) {
        case '"': text.push_back('"'); break;
        case '\\': text.push_back('\\'); break;
        case '/': text.push_back('/'); break;
        case 'b': text.push_back('\b'); break;
        case 'f': text.push_back('\f'); break;
        case 'n': text.push_back('\n'); break;
        case 'r': text.push_back('\r'); break;
        case 't': text.push_back('\t'); break;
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
          append_utf8(text, code);
          break;
        }
        default: return fail("invalid escape");
      }
      // A check keeps no text: what an escape wrote is dropped at once.
      if (!out) scratch.clear();
      if (text.size() > limit) text.resize(limit);
    }
  }

  std::string_view s_;
  std::size_t pos_ = 0;
  std::size_t bad_utf8_ = 0;
};

}  // namespace

Result<Request> parse_request(std::string_view text, PayloadMode mode) { return Reader(text).request(mode); }

Result<void> read_payload(std::string_view text, Request& request) {
  if (request.payload_members.empty()) return {};
  auto payload = Reader(text).payload_at(request.payload_members);
  if (!payload) return std::move(payload).error();
  request.payload = std::move(*payload);
  request.payload_members.clear();
  return {};
}

Result<Json> parse_json(std::string_view text) { return Reader(text).document(); }

}  // namespace pane::bridge
