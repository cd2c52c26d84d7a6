// UTF-8 checks, decoding, cutting and repair, and percent decoding, for text
// that arrives from outside (request URIs, page messages, the strings of C
// libraries).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace pane {

// Percent-decodes `text`; byte sequences that are not valid UTF-8 after
// decoding become U+FFFD.
std::string percent_decode_lossy(std::string_view text);

bool is_valid_utf8(std::string_view bytes);

// Replaces invalid UTF-8 sequences with U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// Decodes the UTF-8 sequence at `pos` and advances past it, or returns
// nullopt for any ill-formed sequence (the Unicode standard's table of
// well-formed byte sequences, which rules out overlong forms and surrogates).
// `pos` must be before the end of `s`.
std::optional<char32_t> next_utf8_char(std::string_view s, std::size_t& pos);

// The longest prefix of well-formed UTF-8 `text` that has at most
// `max_bytes` bytes and ends at a character boundary.
std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes);

// An ASCII digit, for any char (std::isdigit is undefined for a negative one,
// which every byte above 0x7F is where char is signed).
inline bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// The text of a C string that a library may give as none (an address, a
// title): none reads as empty.
inline std::string_view or_empty(const char* text) { return text ? std::string_view(text) : std::string_view(); }

}  // namespace pane
