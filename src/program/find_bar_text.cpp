#include "program/find_bar_text.hpp"

#include "support/i18n.hpp"

namespace pane::find_bar_text {

const char* entry_name() { return i18n::tr("Find in page"); }
const char* previous() { return i18n::tr("Previous match (Shift+Enter)"); }
const char* next() { return i18n::tr("Next match (Enter)"); }
const char* close() { return i18n::tr("Close (Escape)"); }

std::string status(unsigned current, unsigned total, bool searching) {
  if (!searching) return {};
  if (total == 0) return i18n::tr("No matches");
  // TRANSLATORS: the find bar's count, "3 of 12": %1$u is the match shown,
  // %2$u the number of matches, which chooses the form.
  return i18n::format(i18n::ntr("%1$u of %2$u", "%1$u of %2$u", total),
                      {std::to_string(current), std::to_string(total)});
}

unsigned step(unsigned current, unsigned total, bool forward) {
  if (total == 0) return 0;
  if (current == 0 || current > total) return forward ? 1 : total;
  if (forward) return current == total ? 1 : current + 1;
  return current == 1 ? total : current - 1;
}

}  // namespace pane::find_bar_text
