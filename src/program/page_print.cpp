/*
 * Checks the asker first, then the open dialog, then the quiet time.
 */
#include "program/page_print.hpp"

namespace pane::page_print {

Verdict decide(Asker asker, const Record& record, Time now, std::chrono::milliseconds quiet) {
  if (asker == Asker::User) return Verdict::Ask;
  if (record.dialog_open) return Verdict::Ignore;
  // Closed at 5 s with 10 s of quiet, a print at 15 s passes.
  if (record.page_dialog_closed && now < *record.page_dialog_closed + quiet) return Verdict::Ignore;
  return Verdict::Ask;
}

}  // namespace pane::page_print
