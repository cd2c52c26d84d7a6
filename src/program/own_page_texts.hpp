// The texts of the program's own pages (the failed-load page and the crash
// page), in the user's language. The pages hold no words of their own: the
// scheme handler serves this script as page-texts.js, each page loads it
// first, and it sets the page's language and direction and names every text
// the page shows.
#pragma once

#include <string>

#include "support/json.hpp"

namespace pane::own_page_texts {

// The name the pages load the script by, under pane://localhost/.
inline constexpr char kScriptName[] = "page-texts.js";

// The countdown's form is given for every number below this; a page that
// counts from further up picks the form of a number below it that its
// language counts alike (Intl.PluralRules).
inline constexpr unsigned kCountdownForms = 200;

// {"lang": "de", "dir": "ltr", "texts": {...}, "countdown": [...]}: the
// texts of the current language. Patterns keep their conversions (%s, %1$s,
// %d) for the page to fill in with the values it is given.
Json texts();

// The script: window.__PANE_PAGE_TEXTS__, frozen, and the document's lang
// and dir set before the page is laid out.
std::string script();

}  // namespace pane::own_page_texts
