// When a print reaches the user. A page's window.print() puts up the
// desktop's print dialog, which is modal: a page that asks again after each
// Cancel, or on a timer, would keep a full-screen window behind it with no
// way out. So a page may put up one print dialog; once the user has closed
// it, the page's further prints are ignored for a quiet time, long enough to
// leave the page or close the window; a new document starts over. The
// user's own print (Ctrl P) always comes.
#pragma once

#include <chrono>
#include <optional>

namespace pane::page_print {

// A moment on the monotonic clock.
using Time = std::chrono::microseconds;

// The quiet time after a page's print dialog has closed.
inline constexpr std::chrono::milliseconds kQuiet = std::chrono::seconds(10);

enum class Asker { User, Page };
enum class Verdict { Ask, Ignore };

// What the window knows of the prints of the document it shows.
struct Record {
  // A print dialog is up (a page's or the user's): another would come up
  // over it.
  bool dialog_open = false;
  // When the page's last print dialog closed, in this document.
  std::optional<Time> page_dialog_closed;
};

// Whether a print that `asker` asks for at `now` reaches the user.
Verdict decide(Asker asker, const Record& record, Time now, std::chrono::milliseconds quiet = kQuiet);

}  // namespace pane::page_print
