/*
 * Turns arbitrary bytes into a single escaped line for standard error. log_text works from the
 * front of the text: decode measures the next sequence, which is then copied whole or escaped by
 * code point. Where decode returns 0, one byte is written as hex instead.
 */
#include "support/log_text.hpp"

#include <cstdint>
#include <cstdio>

namespace pane {

namespace {

constexpr char kHex[] = "0123456789abcdef";

// Length of the well-formed UTF-8 sequence at the start of `s` and its code
// point, or 0 when the first byte starts none (stray continuation bytes,
// overlong forms, surrogates, code points above U+10FFFF, cut sequences).
std::size_t decode(std::string_view s, char32_t& out) {
  // Reads b(0) at once, so `s` must not be empty; log_text's loop condition sees to that.
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = b(0);
  std::size_t n = 0;
  char32_t min = 0;
  if (lead < 0x80) {
    out = lead;
    return 1;
  }
  if (lead >= 0xC2 && lead <= 0xDF) {
    n = 2, min = 0x80, out = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    n = 3, min = 0x800, out = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    n = 4, min = 0x10000, out = lead & 0x07;
  } else {
    return 0;
  }
  if (s.size() < n) return 0;
  for (std::size_t i = 1; i < n; ++i) {
    if ((b(i) & 0xC0) != 0x80) return 0;
    out = (out << 6) | (b(i) & 0x3F);
  }
  // The lead byte alone does not rule these out: E0 80 80 decodes to 0, below the minimum 0x800,
  // and ED A0 80 to the surrogate U+D800.
  if (out < min || out > 0x10FFFF || (out >= 0xD800 && out <= 0xDFFF)) return 0;
  return n;
}

bool needs_escape(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029; }

void append_hex(std::string& out, std::uint32_t value) {
  char digits[8];
  // Digits come out lowest first, 0x2028 as 8, 2, 0, 2, and are then written backwards.
  int n = 0;
  do {
    digits[n++] = kHex[value & 0xF];
    value >>= 4;
  } while (value != 0);
  while (n > 0) out += digits[--n];
}

}  // namespace

std::string log_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    char32_t c = 0;
    const std::size_t n = decode(text, c);
    if (n == 0) {
      const auto byte = static_cast<unsigned char>(text.front());
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
      // Dropping a single byte lets a well-formed character right after a stray one survive.
      text.remove_prefix(1);
      continue;
    }
    if (!needs_escape(c)) {
      out.append(text.substr(0, n));
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      out += "\\u{";
      append_hex(out, static_cast<std::uint32_t>(c));
      out += '}';
    }
    text.remove_prefix(n);
  }
  return out;
}

void write_log_line(std::string_view line) {
  std::string out = log_text(line);
  out += '\n';
  std::fwrite(out.data(), 1, out.size(), stderr);
  std::fflush(stderr);
}

}  // namespace pane
