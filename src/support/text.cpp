/*
 * Checks, repairs, decodes and cuts UTF-8, and decodes percent escapes. The functions keep no
 * state between calls; next_utf8_char moves a position that its caller holds, so a caller can walk
 * a string with it. percent_decode_lossy first gathers raw bytes and then hands them to
 * utf8_lossy, so its result is well-formed whatever the escapes spelled.
 */
#include "support/text.hpp"

#include <glib.h>

#include <cstdint>

namespace pane {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// GLib's check with a length also refuses a zero byte, which next_utf8_char accepts as U+0000.
bool is_valid_utf8(std::string_view bytes) { return g_utf8_validate_len(bytes.data(), bytes.size(), nullptr); }

std::string utf8_lossy(std::string_view bytes) {
  // Each maximal ill-formed subsequence becomes one U+FFFD, as the web's
  // decoders do (Unicode, "U+FFFD substitution of maximal subparts").
  std::string out;
  // Only a starting size: one bad byte grows into the three bytes of U+FFFD.
  out.reserve(bytes.size());
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char b = s[i];
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
      ++i;
      continue;
    }
    int need = 0;
    // Range of the second byte, narrowed below for four lead bytes. E0 80 80 therefore becomes
    // three U+FFFD: 80 is below A0, so E0 stands alone, and each 80 then starts nothing.
    unsigned char lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
      need = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
      need = 2;
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      need = 3;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    }
    std::size_t j = i + 1;
    int got = 0;
    while (need > 0 && got < need && j < n) {
      const unsigned char c = s[j];
      const unsigned char first_lo = got == 0 ? lo : 0x80;
      const unsigned char first_hi = got == 0 ? hi : 0xBF;
      if (c < first_lo || c > first_hi) break;
      ++got;
      ++j;
    }
    if (need > 0 && got == need) {
      out.append(bytes.data() + i, j - i);
    } else {
      out += "\xEF\xBF\xBD";
    }
    // Resumes at the byte that broke the sequence, not after it: E2 82 41 gives one U+FFFD for E2
    // 82, then "A".
    i = j;
  }
  return out;
}

std::optional<char32_t> next_utf8_char(std::string_view s, std::size_t& pos) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
  const std::uint8_t lead = byte(pos);
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  std::size_t length;
  char32_t c;
  std::uint8_t low = 0x80;  // allowed range of the second byte
  std::uint8_t high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    c = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    c = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;   // overlong
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    c = lead & 0x07;
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
  } else {
    return std::nullopt;
  }
  if (s.size() - pos < length) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    const std::uint8_t b = byte(pos + i);
    if (i == 1 ? (b < low || b > high) : (b < 0x80 || b > 0xBF)) return std::nullopt;
    c = (c << 6) | (b & 0x3F);
  }
  // Moved only on success; after nullopt the position still points at the bad sequence.
  pos += length;
  return c;
}

std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  // text[end] is the first byte left out. Cutting 61 C3 A9 at 2 finds A9 there, steps back to C3
  // and keeps only 61.
  std::size_t end = max_bytes;
  // Step back over continuation bytes to the start of the cut character.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

std::string percent_decode_lossy(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = hex_value(text[i + 1]);
      const int lo = hex_value(text[i + 2]);
      // Otherwise the '%' is kept and the next character is looked at afresh, so "%%41" gives
      // "%A".
      if (hi >= 0 && lo >= 0) {
        bytes.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    bytes.push_back(text[i]);
  }
  // Repair waits for all the bytes, because one character may span several escapes, as in
  // "%C3%A9".
  return utf8_lossy(bytes);
}

}  // namespace pane
