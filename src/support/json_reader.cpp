/*
 * Parses JSON text into a Json value, or walks it without building anything, and reports faults
 * with line and column. document() checks the encoding, reads one value and insists that nothing
 * follows; the typed readers instead take a single value at the current position. All of them
 * share pos_, which moves forward over the text as each piece is read. value() picks a reader by
 * the first character, and object() and array() call it again for their contents. A null output
 * pointer means check only: the same grammar and limits apply, but no value is kept. JsonMembers
 * collects an object's members and settles repeated names at the end.
 */
#include "support/json_reader.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <glib.h>

#include "support/text.hpp"

namespace pane {

namespace {

constexpr std::size_t kScanLimit = 8;  // smaller objects are scanned for repeats

// Writes one code point as one to four UTF-8 bytes: six bits go in each trailing byte and the rest
// in the lead byte. U+20AC, for example, takes the three-byte branch and becomes E2 82 AC.
void append_utf8(std::string& out, std::uint32_t cp) {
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

}  // namespace

Result<Json> parse_json(std::string_view text) { return JsonReader(text).document(); }

// Empties the collected members into a Json object in the order the page wrote them. With a
// repeated name the first position and the last value win: {"a":1,"b":2,"a":3} gives a as 3, then
// b as 2.
Json JsonMembers::take() {
  Json object = Json::object();
  auto& out = object.get_ref<Json::object_t&>();
  // Has to come before the loop, because it compares the names and moves values between members,
  // while the loop moves both away.
  const std::vector<bool> repeated = merge_repeats();
  out.reserve(members_.size());
  for (std::size_t i = 0; i < members_.size(); ++i) {
    if (!repeated[i]) out.emplace_back(std::move(members_[i].first), std::move(members_[i].second));
  }
  members_.clear();
  return object;
}

// Moves the last value of every repeated name to the name's first member,
// and marks the later members to be left out.
std::vector<bool> JsonMembers::merge_repeats() {
  const std::size_t n = members_.size();
  std::vector<bool> repeated(n, false);
  // Comparing every pair is quadratic, so it is kept to small objects; larger ones sort indices
  // instead, which leaves the members in their written order.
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
  // Stability matters: among equal names the indices stay ascending, so a run starts with the
  // first member and ends with the latest value.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return members_[a].first < members_[b].first; });
  // Equal names are now adjacent, in the order the page wrote them.
  for (std::size_t run = 0; run < n;) {
    std::size_t last = run;
    while (last + 1 < n && members_[order[last + 1]].first == members_[order[run]].first) ++last;
    if (last != run) {
      // Only the last value of the run is kept; those in between are dropped with their members.
      members_[order[run]].second = std::move(members_[order[last]].second);
      for (std::size_t i = run + 1; i <= last; ++i) repeated[order[i]] = true;
    }
    run = last + 1;
  }
  return repeated;
}

Result<Json> JsonReader::document() {
  // Done once up front, so that the readers after it can work byte by byte and copy string
  // contents without checking them again.
  PANE_TRY(check_utf8());
  Json v;
  PANE_TRY(value(0, &v));
  PANE_TRY(end());
  return v;
}

Result<void> JsonReader::check_utf8() const {
  const char* bad = nullptr;
  // Besides malformed sequences, GLib refuses a zero byte here, and bad then points at the first
  // byte that failed.
  if (g_utf8_validate_len(s_.data(), s_.size(), &bad)) return {};
  return fail_at(static_cast<std::size_t>(bad - s_.data()), "invalid UTF-8");
}

void JsonReader::skip_ws() {
  while (!at_end()) {
    const char c = s_[pos_];
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
    ++pos_;
  }
}

Error JsonReader::fail_at(std::size_t at, std::string message) const {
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

Result<void> JsonReader::colon() {
  skip_ws();
  if (at_end()) return fail("EOF while parsing an object");
  if (peek() != ':') return fail("expected `:`");
  ++pos_;
  return {};
}

Result<void> JsonReader::end() {
  skip_ws();
  if (!at_end()) {
    // Counts the stray character as read before the fault is reported.
    ++pos_;
    return fail("trailing characters");
  }
  return {};
}

// Objects and arrays are named by their first character alone, so they are
// only checked, never built.
Result<std::string> JsonReader::value_kind_here() {
  skip_ws();
  const std::size_t start = pos_;
  if (peek_is('{') || peek_is('[')) {
    // Noted before value() runs, which moves the position past the container.
    const bool object = peek() == '{';
    // Depth starts at 1, as if the value already sat inside one container. A fault within it is
    // returned in place of the kind.
    PANE_TRY(value(1, nullptr));
    return std::string(object ? "map" : "sequence");
  }
  if (peek_is('"')) return cut_string_kind();
  Json v;
  PANE_TRY(value(1, &v));
  return kind_of(v, s_.substr(start, pos_ - start));
}

// The page's own text, quoted in a console line that it alone sees: a long
// one is cut, so that a message of many megabytes costs a scan, not a copy of
// it in every step of building the line.
Result<std::string> JsonReader::cut_string_kind() {
  std::string text;
  // One byte more than the limit is kept, which tells a string that just fits from one that has to
  // be cut. The whole string is still scanned, so a fault further on is found.
  PANE_TRY(string(&text, kQuotedStringLimit + 1));
  if (text.size() <= kQuotedStringLimit) return json_kind(Json(std::move(text)));
  std::size_t cut = kQuotedStringLimit;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;  // a whole character
  text.resize(cut);
  text += "\u2026";
  return "string " + json_string(text) + " (cut)";
}

// The kind of a value for "invalid type" texts; numbers are shown as the
// page wrote them, the rest as everywhere else.
std::string JsonReader::kind_of(const Json& v, std::string_view text) {
  // The original text is used because the parsed number could print differently: 1e2 stays "1e2"
  // here.
  if (v.is_number_float()) return "floating point `" + std::string(text) + "`";
  if (v.is_number()) return "integer `" + std::string(text) + "`";
  return json_kind(v);
}

Result<std::string> JsonReader::string_value(const char* expected) {
  skip_ws();
  if (peek_is('"')) {
    std::string out;
    PANE_TRY(string(&out));
    return out;
  }
  // The unsuitable value is read to its end to learn its kind, so a syntax fault inside it is
  // reported before the type mismatch.
  PANE_TRY_VALUE(const std::string kind, value_kind_here());
  return fail("invalid type: " + kind + ", expected " + expected);
}

Result<std::optional<std::string>> JsonReader::optional_string_value() {
  skip_ws();
  // At the end of the text this yields an empty view, and the string reader below then reports the
  // fault.
  if (s_.substr(pos_, 4) == "null") {
    pos_ += 4;
    return std::optional<std::string>();
  }
  PANE_TRY_VALUE(std::string v, string_value("a string or null"));
  return std::optional<std::string>(std::move(v));
}

Result<std::uint64_t> JsonReader::u64_value() {
  skip_ws();
  // Anything that cannot start a number is named by its kind first; after this, only number() can
  // be reached through value().
  if (!peek_is('-') && !(peek_is('0') || (!at_end() && peek() >= '1' && peek() <= '9'))) {
    PANE_TRY_VALUE(const std::string kind, value_kind_here());
    return fail("invalid type: " + kind + ", expected u64");
  }
  const std::size_t start = pos_;
  Json v;
  PANE_TRY(value(1, &v));
  const std::string_view text = s_.substr(start, pos_ - start);
  if (v.is_number_unsigned()) return v.get<std::uint64_t>();
  if (v.is_number_integer()) {
    const std::int64_t i = v.get<std::int64_t>();
    // A minus sign makes the parsed value signed, so "-0" arrives here as zero and is accepted,
    // while "-1" is refused as out of range.
    if (i >= 0) return static_cast<std::uint64_t>(i);
    return fail("invalid value: integer `" + std::string(text) + "`, expected u64");
  }
  // Reached for 1.0 and 1e3, and also for whole numbers above 64 bits such as
  // 18446744073709551616, which number() reads as floating point.
  return fail("invalid type: " + kind_of(v, text) + ", expected u64");
}

// Reads one value of any kind after optional blanks. The depth passed in is the number of
// containers around it, and each object or array adds one before its own check.
Result<void> JsonReader::value(int depth, Json* out) {
  skip_ws();
  if (at_end()) return fail("EOF while parsing a value");
  const char c = peek();
  switch (c) {
    case '{': return object(depth + 1, out);
    case '[': return array(depth + 1, out);
    case '"': {
      if (!out) return string(nullptr);
      std::string s;
      PANE_TRY(string(&s));
      *out = Json(std::move(s));
      return {};
    }
    case 't': return literal("true", Json(true), out);
    case 'f': return literal("false", Json(false), out);
    case 'n': return literal("null", Json(nullptr), out);
    default:
      if (c == '-' || is_ascii_digit(c)) return number(out);
      ++pos_;
      return fail("expected value");
  }
}

Result<void> JsonReader::literal(std::string_view word, Json v, Json* out) {
  for (char w : word) {
    if (at_end()) return fail("EOF while parsing a value");
    if (s_[pos_] != w) {
      // The first wrong letter is counted as read, so "trux" stops after its "x".
      ++pos_;
      return fail("expected ident");
    }
    ++pos_;
  }
  if (out) *out = std::move(v);
  return {};
}

Result<void> JsonReader::object(int depth, Json* out) {
  // Checked before any content is read, which bounds the recursion through value() and so the
  // stack that nested input can use.
  if (depth > kMaxJsonDepth) return fail("recursion limit exceeded");
  ++pos_;  // '{'
  std::optional<JsonMembers> members;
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
    // Without an output the name is still checked for bad escapes and control characters, but not
    // kept.
    PANE_TRY(string(out ? &key : nullptr));
    PANE_TRY(colon());
    if (out) {
      Json v;
      PANE_TRY(value(depth, &v));
      members->set(std::move(key), std::move(v));
    } else {
      PANE_TRY(value(depth, nullptr));
    }
    skip_ws();
    if (at_end()) return fail("EOF while parsing an object");
    const char c = s_[pos_++];
    if (c == '}') {
      // Repeated names are settled only now, once every member is known.
      if (out) *out = members->take();
      return {};
    }
    if (c != ',') return fail("expected `,` or `}`");
    skip_ws();
    // Caught here to give it its own message; the next round would otherwise complain about the
    // key.
    if (peek_is('}')) return fail("trailing comma");
  }
}

Result<void> JsonReader::array(int depth, Json* out) {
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
      PANE_TRY(value(depth, &v));
      arr.push_back(std::move(v));
    } else {
      PANE_TRY(value(depth, nullptr));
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
    // As in objects, this has to be seen before the next round, where value() would only say that
    // it expected a value.
    if (peek_is(']')) return fail("trailing comma");
  }
}

// Walks the JSON number grammar first and converts afterwards, so the conversion functions only
// see text that is already well formed. This keeps out forms such as "+1", ".5" and "1.".
Result<void> JsonReader::number(Json* out) {
  const std::size_t start = pos_;
  if (peek_is('-')) ++pos_;
  if (at_end()) return fail("EOF while parsing a value");
  if (peek() == '0') {
    ++pos_;
    // A leading zero must stand alone before the fraction or exponent: "0.5" passes, "01" does
    // not.
    if (!at_end() && is_ascii_digit(peek())) return fail("invalid number");
  } else if (is_ascii_digit(peek())) {
    while (!at_end() && is_ascii_digit(peek())) ++pos_;
  } else {
    return fail("invalid number");
  }
  bool is_float = false;
  if (peek_is('.')) {
    is_float = true;
    ++pos_;
    if (at_end() || !is_ascii_digit(peek())) return fail("invalid number");
    while (!at_end() && is_ascii_digit(peek())) ++pos_;
  }
  if (peek_is('e') || peek_is('E')) {
    is_float = true;
    ++pos_;
    if (peek_is('+') || peek_is('-')) ++pos_;
    if (at_end() || !is_ascii_digit(peek())) return fail("invalid number");
    while (!at_end() && is_ascii_digit(peek())) ++pos_;
  }
  const char* first = s_.data() + start;
  const char* last = s_.data() + pos_;
  if (!is_float) {
    // Negative numbers use the signed type and the rest the unsigned one, so both
    // -9223372036854775808 and 18446744073709551615 stay exact.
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
  // 1e400 is refused here, while 1e-400 becomes zero and passes.
  if (!std::isfinite(d)) return fail("number out of range");
  if (out) *out = Json(d);
  return {};
}

Result<std::uint32_t> JsonReader::hex4() {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) {
    if (at_end()) return fail("EOF while parsing a string");
    const char c = s_[pos_++];
    // Makes room for the next four bits, so the first digit ends up highest: "20AC" gives 0x20AC.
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

// The code point of a \u escape, its "\u" read already.
Result<std::uint32_t> JsonReader::unicode_escape() {
  PANE_TRY_VALUE(const std::uint32_t code, hex4());
  // A low surrogate that comes first has no partner before it and is replaced on its own.
  if (code >= 0xDC00 && code <= 0xDFFF) return 0xFFFDu;
  if (code < 0xD800 || code > 0xDBFF) return code;
  // A high surrogate needs a low one right after it; a lone surrogate
  // (which JSON.stringify escapes) becomes U+FFFD.
  if (s_.substr(pos_, 2) != "\\u") return 0xFFFDu;
  const std::size_t save = pos_;
  pos_ += 2;
  PANE_TRY_VALUE(const std::uint32_t low, hex4());
  // Each half carries ten bits. D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200, which is
  // 0x1F600.
  if (low >= 0xDC00 && low <= 0xDFFF) return 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
  pos_ = save;
  return 0xFFFDu;
}

// One escape, its backslash read already.
Result<void> JsonReader::escape(std::string& text) {
  if (at_end()) return fail("EOF while parsing a string");
  switch (s_[pos_++]) {
    case '"': text.push_back('"'); break;
    case '\\': text.push_back('\\'); break;
    case '/': text.push_back('/'); break;
    case 'b': text.push_back('\b'); break;
    case 'f': text.push_back('\f'); break;
    case 'n': text.push_back('\n'); break;
    case 'r': text.push_back('\r'); break;
    case 't': text.push_back('\t'); break;
    case 'u': {
      PANE_TRY_VALUE(const std::uint32_t code, unicode_escape());
      append_utf8(text, code);
      break;
    }
    default: return fail("invalid escape");
  }
  return {};
}

// Reads a string to its closing quote, alternating between plain runs and single escapes. The
// limit bounds only what is stored; scanning and checking go on to the end.
Result<void> JsonReader::string(std::string* out, std::size_t limit) {
  ++pos_;  // opening quote
  std::string scratch;
  // Escapes need somewhere to write even when the caller wants no text.
  std::string& text = out ? *out : scratch;
  while (true) {
    // Copy the plain run up to the next quote, backslash or control byte.
    const std::size_t run_start = pos_;
    while (pos_ < s_.size()) {
      const unsigned char c = static_cast<unsigned char>(s_[pos_]);
      if (c == '"' || c == '\\' || c < 0x20) break;
      ++pos_;
    }
    // The size test comes first so that the subtraction cannot wrap around.
    if (out && text.size() < limit) text.append(s_.data() + run_start, std::min(pos_ - run_start, limit - text.size()));
    if (at_end()) return fail("EOF while parsing a string");
    const char c = s_[pos_++];
    if (c == '"') return {};
    if (c != '\\') return fail("control character (\\u0000-\\u001F) found while parsing a string");
    PANE_TRY(escape(text));
    // A check keeps no text: what an escape wrote is dropped at once.
    if (!out) scratch.clear();
    // An escape can write up to four bytes and pass the limit. Trimming may split a character, so
    // a caller that sets a limit has to cut at a character boundary itself.
    if (text.size() > limit) text.resize(limit);
  }
}

}  // namespace pane
