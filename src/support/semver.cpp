/*
 * Reads a version in one pass from left to right and writes it back as text. Parser keeps a single
 * position that its steps share: parse calls number and dot in turn for the three numbers, then
 * identifiers for each optional list. Each step stops at the first character it does not take and
 * leaves that one to the next. The first fault ends the parse, and its error names the part being
 * read.
 */
#include "support/semver.hpp"

#include <limits>
#include <string>
#include <utility>

#include "support/text.hpp"

namespace pane {
namespace {

bool is_identifier_char(char c) { return is_ascii_digit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-'; }

// Shows a character in an error message; control and non-ASCII bytes are
// written as escapes so the diagnostic stays one printable line.
std::string describe(char c) {
  // Unsigned, since a negative char shifted right would index before the start of kHex.
  const auto byte = static_cast<unsigned char>(c);
  if (byte >= 0x20 && byte < 0x7F) return std::string("'") + c + "'";
  static constexpr char kHex[] = "0123456789abcdef";
  return std::string("'\\x") + kHex[byte >> 4] + kHex[byte & 0xF] + "'";
}

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  Result<SemVer> parse() {
    SemVer v;
    // PANE_TRY_VALUE names its temporary after the source line, so two of them in this scope
    // cannot share a line. It also expands to several statements, which is why the uses under an
    // `if` below need their braces.
    PANE_TRY_VALUE(v.major, number("major"));
    PANE_TRY(dot("major"));
    PANE_TRY_VALUE(v.minor, number("minor"));
    PANE_TRY(dot("minor"));
    PANE_TRY_VALUE(v.patch, number("patch"));

    if (peek_is('-')) {
      ++pos_;
      PANE_TRY_VALUE(v.pre, identifiers("pre-release version", /*numeric_without_leading_zero=*/true));
    }
    if (peek_is('+')) {
      ++pos_;
      PANE_TRY_VALUE(v.build, identifiers("build metadata", /*numeric_without_leading_zero=*/false));
    }
    if (pos_ < text_.size()) {
      // identifiers never succeeds with an empty list, so a non-empty one shows that its part was
      // read. In "1.0.0-a_b" the list holds "a" and the text names the pre-release version as what
      // came before '_'.
      const char* after = !v.build.empty() ? "build metadata"
                          : !v.pre.empty() ? "pre-release version"
                                           : "patch version number";
      return Error::of("unexpected character " + describe(text_[pos_]) + " after " + after);
    }
    return v;
  }

 private:
  bool peek_is(char c) const { return pos_ < text_.size() && text_[pos_] == c; }

  Result<std::uint64_t> number(const char* part) {
    const std::string what = std::string(part) + " version number";
    if (pos_ >= text_.size()) return Error::of("unexpected end of input while parsing " + what);
    if (!is_ascii_digit(text_[pos_])) {
      return Error::of("unexpected character " + describe(text_[pos_]) + " while parsing " + what);
    }
    // A zero may stand alone but not lead: "0.1.0" passes, "01.0.0" does not.
    if (text_[pos_] == '0' && pos_ + 1 < text_.size() && is_ascii_digit(text_[pos_ + 1])) {
      return Error::of("invalid leading zero in " + what);
    }
    std::uint64_t value = 0;
    constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
    while (pos_ < text_.size() && is_ascii_digit(text_[pos_])) {
      const auto digit = static_cast<std::uint64_t>(text_[pos_] - '0');
      // Tested before multiplying, so the sum never wraps. After 1844674407370955161 a final 5
      // gives exactly the 64-bit maximum and passes; for a final 6 the bound drops to
      // 1844674407370955160 and the number is refused.
      if (value > (kMax - digit) / 10) {
        return Error::of("value of " + what + " does not fit in 64 bits");
      }
      value = value * 10 + digit;
      ++pos_;
    }
    return value;
  }

  Result<void> dot(const char* after) {
    const std::string what = std::string(after) + " version number";
    if (pos_ >= text_.size()) return Error::of("unexpected end of input after " + what);
    if (text_[pos_] != '.') {
      return Error::of("unexpected character " + describe(text_[pos_]) + " after " + what);
    }
    ++pos_;
    return {};
  }

  // Dot-separated identifiers up to a "+" or the end of input.
  Result<std::vector<std::string>> identifiers(const char* what, bool numeric_without_leading_zero) {
    std::vector<std::string> out;
    while (true) {
      const std::size_t start = pos_;
      while (pos_ < text_.size() && is_identifier_char(text_[pos_])) ++pos_;
      const std::string_view id = text_.substr(start, pos_ - start);
      if (id.empty()) {
        if (pos_ >= text_.size()) {
          return Error::of(std::string("unexpected end of input while parsing ") + what);
        }
        if (text_[pos_] != '.' && text_[pos_] != '+') {
          return Error::of("unexpected character " + describe(text_[pos_]) + " while parsing " + what);
        }
        // Reached for "1.0.0-a..b" and "1.0.0-+b", where a separator follows with nothing before
        // it.
        return Error::of("empty identifier segment in " + std::string(what));
      }
      bool numeric = true;
      for (char c : id) numeric = numeric && is_ascii_digit(c);
      // Only identifiers made wholly of digits are concerned: "01" is refused in a pre-release,
      // while "0", "0a" and the build metadata "001" pass.
      if (numeric_without_leading_zero && numeric && id.size() > 1 && id[0] == '0') {
        return Error::of("invalid leading zero in " + std::string(what) + " identifier");
      }
      out.emplace_back(id);
      // A dot promises another identifier, so "1.0.0-a." goes round again and fails at the end of
      // input.
      if (!peek_is('.')) return out;
      ++pos_;
    }
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

// The lead character is written only along with a first identifier, so an empty list adds nothing;
// '-' with "alpha" and "1" gives "-alpha.1".
void append_identifiers(std::string& out, char lead, const std::vector<std::string>& ids) {
  for (std::size_t i = 0; i < ids.size(); ++i) {
    out += i == 0 ? lead : '.';
    out += ids[i];
  }
}

}  // namespace

std::string SemVer::to_string() const {
  std::string out = std::to_string(major) + '.' + std::to_string(minor) + '.' + std::to_string(patch);
  append_identifiers(out, '-', pre);
  append_identifiers(out, '+', build);
  return out;
}

Result<SemVer> parse_semver(std::string_view text) { return Parser(text).parse(); }

}  // namespace pane
