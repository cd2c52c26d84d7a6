/*
 * Converts between bytes and base-85 text one group at a time, keeping nothing between calls.
 * Decoding looks characters up in kDigitOf, which is built at compile time from the string that
 * encoding indexes, so the two directions cannot drift apart. One bad group discards the whole
 * decoded result.
 */
#include "support/z85.hpp"

#include <array>

namespace pane {
namespace {

constexpr std::string_view kAlphabet =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
static_assert(kAlphabet.size() == 85);

// Character -> digit value, or -1 for characters outside the alphabet.
constexpr std::array<int, 256> kDigitOf = [] {
  std::array<int, 256> table{};
  // A zero left in the table would pass for the valid digit '0'.
  table.fill(-1);
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
    table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int>(i);
  }
  return table;
}();

}  // namespace

std::string z85_encode(std::span<const std::uint8_t> bytes) {
  if (bytes.size() % 4 != 0) return {};
  std::string out;
  out.reserve(bytes.size() / 4 * 5);
  for (std::size_t i = 0; i < bytes.size(); i += 4) {
    // Each byte is widened to unsigned before the shift; as a promoted int, 0x80 << 24 would reach
    // the sign bit.
    std::uint32_t value = (std::uint32_t{bytes[i]} << 24) | (std::uint32_t{bytes[i + 1]} << 16) |
                          (std::uint32_t{bytes[i + 2]} << 8) | std::uint32_t{bytes[i + 3]};
    char group[5];
    // Remainders come lowest digit first, so the group fills from the back: 00 00 00 56 is 86,
    // which gives 1, 1, 0, 0, 0 and the text "00011".
    for (int d = 4; d >= 0; --d) {
      group[d] = kAlphabet[value % 85];
      value /= 85;
    }
    out.append(group, 5);
  }
  return out;
}

std::optional<std::vector<std::uint8_t>> z85_decode(std::string_view text) {
  if (text.size() % 5 != 0) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 5 * 4);
  for (std::size_t i = 0; i < text.size(); i += 5) {
    // 85^5 exceeds 2^32, so accumulate in 64 bits and reject the overflow.
    std::uint64_t value = 0;
    for (std::size_t d = 0; d < 5; ++d) {
      // Where char is signed, a byte above 0x7F would otherwise be a negative index.
      const int digit = kDigitOf[static_cast<unsigned char>(text[i + d])];
      if (digit < 0) return std::nullopt;
      value = value * 85 + static_cast<std::uint64_t>(digit);
    }
    if (value > 0xFFFFFFFFu) return std::nullopt;
    out.push_back(static_cast<std::uint8_t>(value >> 24));
    out.push_back(static_cast<std::uint8_t>(value >> 16));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
  }
  return out;
}

}  // namespace pane
