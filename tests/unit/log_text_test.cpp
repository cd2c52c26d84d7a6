// Text on standard error: control characters that a page chose are escaped,
// ordinary text is kept byte for byte, and every diagnostic stays one line.
#include "support/log_text.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/fatal.hpp"
#include "support/text.hpp"

namespace pane {
namespace {

using namespace std::string_literals;

// True when `text` holds a byte or character that a terminal or a log reader
// could take for the end of a line or the start of a control sequence.
bool has_control(std::string_view text) {
  if (!is_valid_utf8(text)) return true;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x20 || b == 0x7F) return true;
    if (b == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F) return true;
    if (text.substr(i, 3) == "\u2028" || text.substr(i, 3) == "\u2029") return true;
  }
  return false;
}

TEST(LogText, EscapesControlCharactersAndKeepsTheRest) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      // Ordinary names, in any script, stay exactly as they are.
      {"", ""},
      {"index.html", "index.html"},
      {"docs/a b-c_d.html?x=1#y", "docs/a b-c_d.html?x=1#y"},
      {"\u00fcml\u00e4ut/\u65e5\u672c/\U0001F600", "\u00fcml\u00e4ut/\u65e5\u672c/\U0001F600"},
      {"a\\nb", "a\\nb"},                                        // a backslash is no control character
      {"\u00a0\u2027\u202a\ufffd", "\u00a0\u2027\u202a\ufffd"},  // neighbours of the escaped ranges
      // C0, DEL and C1.
      {"a\nforged line", "a\\nforged line"},
      {"\r\t", "\\r\\t"},
      {"\x1b[31mred", "\\u{1b}[31mred"},
      {"nul\0end"s, "nul\\u{0}end"},
      {"\x1f\x7f", "\\u{1f}\\u{7f}"},
      {"\u0080\u0085\u009b\u009f", "\\u{80}\\u{85}\\u{9b}\\u{9f}"},
      // Line and paragraph separators end a line for many readers.
      {"a\u2028b\u2029c", "a\\u{2028}b\\u{2029}c"},
      // Bytes outside well-formed UTF-8; a lone 0x9B is a control sequence
      // introducer to an 8-bit terminal.
      {"\x9b"
       "31m",
       "\\x9b31m"},
      {"\xff\xfe", "\\xff\\xfe"},
      {"\xc0\x8a", "\\xc0\\x8a"},                    // overlong line feed
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},           // surrogate
      {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},  // above U+10FFFF
      {"cut \xe2\x80", "cut \\xe2\\x80"},
      {"\xe2\x80\xa8", "\\u{2028}"},
  };
  for (const auto& c : cases) {
    const std::string escaped = log_text(c.in);
    EXPECT_EQ(escaped, c.out) << c.in;
    EXPECT_EQ(log_text(escaped), escaped) << c.in;
  }
}

TEST(LogText, NoInputGetsAControlCharacterThrough) {
  // Random bytes weighted towards the troublesome ones.
  std::mt19937 rng(7);
  const std::string pieces[] = {"\n",
                                "\r",
                                "\x1b",
                                "\x7f",
                                "\xc2\x85",
                                "\xc2\x9b",
                                "\xe2\x80\xa8",
                                "\xe2\x80\xa9",
                                "\x9b",
                                "\xc2",
                                "\xe2\x80",
                                "\xf0\x9f\x98\x80",
                                "a",
                                "\\",
                                "`",
                                "\u00e9"};
  std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces));
  std::uniform_int_distribution<int> byte(0, 255);
  for (int round = 0; round < 2000; ++round) {
    std::string in;
    for (int i = 0; i < 12; ++i) {
      const std::size_t p = pick(rng);
      in += p == std::size(pieces) ? std::string(1, static_cast<char>(byte(rng))) : pieces[p];
    }
    const std::string out = log_text(in);
    ASSERT_FALSE(has_control(out)) << testing::PrintToString(in) << " -> " << testing::PrintToString(out);
    ASSERT_EQ(log_text(out), out) << testing::PrintToString(in);
  }
}

TEST(LogTextDeathTest, TheFatalReportStaysOneLine) {
  // Line breaks read as blanks, as they always have; other controls escaped.
  EXPECT_EXIT(fatal("a start-up step returned an error", Error::of("x\x1b[2J\ny\u2028z\u0085")),
              testing::ExitedWithCode(kFatalExitStatus),
              "^thread 'main' failed at [^\n]*: a start-up step returned an error: "
              "x\\\\u\\{1b\\}\\[2J y\\\\u\\{2028\\}z\\\\u\\{85\\}\n$");
}

}  // namespace
}  // namespace pane
