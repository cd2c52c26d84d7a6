/*
 * Decides whether text may serve as a label: the string is decoded one character at a time, and
 * the first ill-formed sequence or refused character ends the walk.
 */
#include "support/label.hpp"

#include <unicode/uchar.h>

#include "support/text.hpp"

namespace pane {

bool is_label_char(char32_t c) {
  if (c < 0x80) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
           c == ':' || c == '_';
  }
  // Guards the cast: UChar32 is signed, so a larger value could turn negative.
  if (c > 0x10FFFF) return false;
  const auto cp = static_cast<UChar32>(c);
  if (u_hasBinaryProperty(cp, UCHAR_ALPHABETIC)) return true;
  const auto category = u_charType(cp);
  return category == U_DECIMAL_DIGIT_NUMBER || category == U_LETTER_NUMBER || category == U_OTHER_NUMBER;
}

bool is_valid_label(std::string_view utf8) {
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    const auto c = next_utf8_char(utf8, pos);
    if (!c || !is_label_char(*c)) return false;
  }
  return true;
}

}  // namespace pane
