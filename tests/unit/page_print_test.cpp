/*
 * Tests the rule that lets a print request through or drops it. The verdict depends on who asks,
 * on what the record says of the page's dialog, and on the time passed in, so no test has to wait
 * or read a clock.
 */
#include "program/page_print.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

namespace pane::page_print {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

TEST(PagePrint, APageAsksOnceAndThenWaitsOutTheQuietTimeTheUserNever) {
  const Time closed = seconds(100);
  const struct {
    const char* what;
    Asker asker;
    // The flag is true while a dialog is up; the optional time is when the last one closed, and is
    // empty before that.
    Record record;
    Time now;
    Verdict expected;
  } cases[] = {
      {"the page's first print", Asker::Page, {}, seconds(5), Verdict::Ask},
      {"while its dialog is up", Asker::Page, {true, std::nullopt}, seconds(5), Verdict::Ignore},
      {"at once after the dialog closed", Asker::Page, {false, closed}, closed, Verdict::Ignore},
      {"just before it ends", Asker::Page, {false, closed}, closed + kQuiet - milliseconds(1), Verdict::Ignore},
      {"when it ends", Asker::Page, {false, closed}, closed + kQuiet, Verdict::Ask},
      {"long after", Asker::Page, {false, closed}, closed + kQuiet * 100, Verdict::Ask},
      {"over the user's dialog", Asker::Page, {true, closed}, closed + kQuiet * 2, Verdict::Ignore},
      {"the user's, while the page's dialog is up", Asker::User, {true, std::nullopt}, seconds(5), Verdict::Ask},
      {"the user's, in the page's quiet time", Asker::User, {false, closed}, closed, Verdict::Ask},
      {"the user's first", Asker::User, {}, Time(0), Verdict::Ask},
  };
  // The quiet time is half-open: a page is ignored from the closing up to 1 ms before closed +
  // kQuiet, and may ask at that very moment. An open dialog still blocks the page after the quiet
  // time has run out.
  for (const auto& c : cases) EXPECT_EQ(decide(c.asker, c.record, c.now), c.expected) << c.what;
}

// A fourth argument takes the place of kQuiet. With 1500 ms, a request 1499 ms after closing is
// ignored and one at 1500 ms asks; with zero, even a request at the moment of closing asks.
TEST(PagePrint, TheQuietTimeIsTheOneGiven) {
  const Time closed = seconds(100);
  const Record record{false, closed};
  const struct {
    milliseconds quiet;
    Time now;
    Verdict expected;
  } cases[] = {
      {milliseconds(0), closed, Verdict::Ask},
      {milliseconds(1500), closed + milliseconds(1499), Verdict::Ignore},
      {milliseconds(1500), closed + milliseconds(1500), Verdict::Ask},
      {std::chrono::minutes(1), closed + seconds(59), Verdict::Ignore},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decide(Asker::Page, record, c.now, c.quiet), c.expected) << c.quiet.count() << " ms";
  }
}

}  // namespace
}  // namespace pane::page_print
