// The languages spell checking asks for, from the locale names GLib gives
// (most specific first, down to "C").
#include "program/spelling_candidates.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pane::program {
namespace {

TEST(SpellingCandidates, LanguagesOfTheLocaleOnceEachWithoutCodesetOrModifier) {
  const struct {
    std::vector<const char*> names;  // as g_get_language_names() gives them, without the end
    std::vector<std::string> candidates;
  } cases[] = {
      {{"de_DE.UTF-8@euro", "de_DE@euro", "de_DE.UTF-8", "de_DE", "de.UTF-8@euro", "de@euro", "de.UTF-8", "de", "C"},
       {"de_DE", "de"}},
      {{"en_US.UTF-8", "en_US", "en.UTF-8", "en", "C"}, {"en_US", "en"}},
      // LANGUAGE's list keeps its order.
      {{"fr_CA", "fr", "en_GB", "en", "C"}, {"fr_CA", "fr", "en_GB", "en"}},
      // A locale that names no language asks for none.
      {{"C.UTF-8", "C", "POSIX"}, {}},
      {{"C"}, {}},
      {{".UTF-8", "@euro", ""}, {}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    std::vector<const char*> names = c.names;
    names.push_back(nullptr);
    EXPECT_EQ(spelling_candidates(names.data()), c.candidates) << (c.names.empty() ? "(none)" : c.names.front());
  }
  EXPECT_TRUE(spelling_candidates(nullptr).empty());
}

}  // namespace
}  // namespace pane::program
