// UTF-8 checks and repair, and percent decoding, for text that arrives from
// outside (request URIs, page messages, the strings of C libraries).
#pragma once

#include <string>
#include <string_view>

namespace pane {

// Percent-decodes `text`; byte sequences that are not valid UTF-8 after
// decoding become U+FFFD.
std::string percent_decode_lossy(std::string_view text);

bool is_valid_utf8(std::string_view bytes);

// Replaces invalid UTF-8 sequences with U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// The text of a C string that a library may give as none (an address, a
// title): none reads as empty.
inline std::string_view or_empty(const char* text) { return text ? std::string_view(text) : std::string_view(); }

}  // namespace pane
