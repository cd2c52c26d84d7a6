// The character rule shared by window labels and event names: ASCII letters
// and digits, "-", "/", ":" and "_", and any other character that Unicode
// counts as alphabetic or numeric.
#pragma once

#include <string_view>

namespace pane {

// True for ASCII letters and digits, for '-', '/', ':' and '_', and for a
// non-ASCII code point with the Alphabetic property or the general category
// Nd, Nl or No. Alphabetic is wider than "letter": it also takes the vowel
// signs of many scripts, though not every combining mark (a virama is not
// alphabetic).
bool is_label_char(char32_t c);

// True when `utf8` is well-formed UTF-8 (no overlong forms, surrogates or
// code points above U+10FFFF) and every character passes is_label_char. The
// empty string is valid.
bool is_valid_label(std::string_view utf8);

}  // namespace pane
