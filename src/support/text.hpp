// UTF-8 checks and repair, and percent decoding, for text that arrives from
// outside (request URIs, page messages).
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

}  // namespace pane
