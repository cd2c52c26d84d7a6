// Z85, the ZeroMQ base-85 text form of binary data (RFC 32/Z85). The bridge
// invoke key is written this way: its alphabet holds no quote and no
// backslash, so the key can sit in a script literal as it is.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pane {

// Encodes `bytes` as Z85: every 4-byte group, read as a big-endian 32-bit
// number, becomes 5 characters, most significant digit first. Z85 has no
// padding, so a length that is not a multiple of 4 cannot be encoded and
// yields an empty string (as does empty input).
std::string z85_encode(std::span<const std::uint8_t> bytes);

// Decodes Z85 text. Returns nullopt when the length is not a multiple of 5,
// when a character is outside the alphabet, or when a 5-character group
// stands for a number that does not fit in 32 bits.
std::optional<std::vector<std::uint8_t>> z85_decode(std::string_view text);

}  // namespace pane
