#include "support/label.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace pane {
namespace {

using namespace std::literals;

TEST(LabelChar, FollowsTheAlphabeticAndNumericProperties) {
  const struct {
    char32_t c;
    bool valid;
    const char* why;
  } cases[] = {
      {U'a', true, "ASCII letter"},
      {U'Z', true, "ASCII letter"},
      {U'7', true, "ASCII digit"},
      {U'-', true, "allowed punctuation"},
      {U'/', true, "allowed punctuation"},
      {U':', true, "allowed punctuation"},
      {U'_', true, "allowed punctuation"},
      {U'.', false, "other ASCII punctuation"},
      {U' ', false, "space"},
      {U'\0', false, "NUL"},
      {U'\u00E9', true, "Latin letter"},
      {U'\u00AA', true, "feminine ordinal indicator (Lo)"},
      {U'\u093F', true, "Devanagari vowel sign I: a spacing mark, yet Alphabetic"},
      {U'\u0345', true, "combining ypogegrammeni: a non-spacing mark, yet Alphabetic"},
      {U'\u094D', false, "Devanagari virama: a mark that is not Alphabetic"},
      {U'\u0301', false, "combining acute accent"},
      {U'\u0661', true, "Arabic-Indic digit one (Nd)"},
      {U'\u2160', true, "Roman numeral one (Nl)"},
      {U'\u00B2', true, "superscript two (No)"},
      {U'\u00BD', true, "vulgar fraction one half (No)"},
      {U'\u00A0', false, "no-break space"},
      {U'\u2028', false, "line separator"},
      {U'\u200D', false, "zero-width joiner"},
      {U'\U0001F600', false, "emoji"},
      {char32_t{0x110000}, false, "beyond Unicode"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_label_char(c.c), c.valid) << "U+" << std::hex << std::uint32_t{c.c} << " " << c.why;
  }
}

TEST(Label, ChecksEveryCharacterOfWellFormedUtf8) {
  const struct {
    std::string_view label;
    bool valid;
  } cases[] = {
      {"main"sv, true},
      {""sv, true},
      {"a-b/c:d_e"sv, true},
      {"\u00FCn\u00EFc\u00F8d\u00E9"sv, true},  // "ünïcødé", precomposed
      {"\u65E5\u672C\u8A9E"sv, true},           // "日本語"
      {"\u0939\u093F\u0928"sv, true},           // "हिन": consonants and a vowel sign
      // "हिन्दी": U+094D virama is a mark without the Alphabetic property.
      {"\u0939\u093F\u0928\u094D\u0926\u0940"sv, false},
      {"e\u0301"sv, false},     // "é" decomposed: the accent is a mark
      {"\u2160"sv, true},       // "Ⅰ"
      {"x\u00B2"sv, true},      // "x²"
      {"\U0001F600"sv, false},  // emoji
      {"a b"sv, false},
      {"a.b"sv, false},
      {"a\tb"sv, false},
      {"a\0b"sv, false},
      // Ill-formed UTF-8 is never a valid label.
      {"\xC3"sv, false},  // "é" cut after its first byte
      {"caf\xC3"sv, false},
      {"\xA9"sv, false},              // lone continuation byte
      {"\xC3\xA9\xA9"sv, false},      // stray continuation after a character
      {"\xC0\xAF"sv, false},          // overlong "/"
      {"\xE0\x80\xAF"sv, false},      // overlong "/" in three bytes
      {"\xF0\x80\x80\xAF"sv, false},  // overlong "/" in four bytes
      {"\xED\xA0\x80"sv, false},      // UTF-16 surrogate U+D800
      {"\xF4\x90\x80\x80"sv, false},  // U+110000
      {"\xF5\x80\x80\x80"sv, false},
      {"\xFF"sv, false},
      {"\xE6\x97"sv, false},  // "日" cut short
      // Well-formed sequences at the edges of the rules above.
      {"\xC3\xA9"sv, true},          // "é"
      {"\xF0\x90\x8C\xB0"sv, true},  // U+10330 GOTHIC LETTER AHSA
      {"\xF0\x9D\x9F\x8E"sv, true},  // U+1D7CE MATHEMATICAL BOLD DIGIT ZERO (Nd)
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_valid_label(c.label), c.valid) << testing::PrintToString(std::string(c.label));
  }
}

}  // namespace
}  // namespace pane
