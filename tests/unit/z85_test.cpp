#include "support/z85.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace pane {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(Z85, MatchesTheReferenceVector) {
  const Bytes bytes = {0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
  EXPECT_EQ(z85_encode(bytes), "HelloWorld");
  EXPECT_EQ(z85_decode("HelloWorld"), bytes);
}

TEST(Z85, EncodesGroupsBigEndianMostSignificantDigitFirst) {
  // 0 and 2^32-1 are the ends of the range; 2^32-1 = "%nSc0" in base 85.
  EXPECT_EQ(z85_encode(Bytes{0, 0, 0, 0}), "00000");
  EXPECT_EQ(z85_encode(Bytes{0xFF, 0xFF, 0xFF, 0xFF}), "%nSc0");
  EXPECT_EQ(z85_encode(Bytes{0, 0, 0, 1}), "00001");
  EXPECT_EQ(z85_encode(Bytes{}), "");
}

TEST(Z85, RoundTripsRandomData) {
  std::mt19937 rng(12345);
  std::uniform_int_distribution<int> byte(0, 255);
  for (std::size_t groups = 0; groups <= 40; ++groups) {
    Bytes bytes(groups * 4);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(byte(rng));
    const std::string text = z85_encode(bytes);
    ASSERT_EQ(text.size(), groups * 5);
    EXPECT_EQ(z85_decode(text), bytes) << text;
  }
}

TEST(Z85, SixteenBytesGiveTwentyCharactersSafeInAScriptLiteral) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int round = 0; round < 200; ++round) {
    Bytes key(16);
    for (auto& b : key) b = static_cast<std::uint8_t>(byte(rng));
    const std::string text = z85_encode(key);
    ASSERT_EQ(text.size(), 20u);
    EXPECT_EQ(text.find_first_of("\"'`\\"), std::string::npos) << text;
  }
}

TEST(Z85, EncodeRejectsLengthsThatAreNotMultiplesOfFour) {
  for (std::size_t n : {1u, 2u, 3u, 5u, 15u, 17u}) {
    EXPECT_EQ(z85_encode(Bytes(n, 0x41)), "") << n;
  }
}

TEST(Z85, DecodeRejectsBadInput) {
  const struct {
    std::string_view text;
    const char* why;
  } cases[] = {
      {"Hell", "length not a multiple of 5"},
      {"HelloWorl", "length not a multiple of 5"},
      {"Hello Wrld", "space is not in the alphabet"},
      {"Hell\"World", "quote is not in the alphabet"},
      {"Hell\\World", "backslash is not in the alphabet"},
      {std::string_view("Hel\0oWorld", 10), "NUL is not in the alphabet"},
      {"\xC3\xA9"
       "abcWorld",
       "non-ASCII bytes"},
      {"%nSc1", "2^32, one past the largest group"},
      {"HelloWorld#####", "85^5 - 1 in the last group, far beyond 32 bits"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(z85_decode(c.text), std::nullopt) << c.why;
  }
  EXPECT_EQ(z85_decode(""), Bytes{});
}

}  // namespace
}  // namespace pane
