#include "program/own_page_texts.hpp"

#include "support/i18n.hpp"

namespace pane::own_page_texts {

Json texts() {
  using i18n::tr;
  const i18n::Language language = i18n::current_language();
  Json t = Json::object();
  // Both pages.
  t["quit"] = tr("Quit");
  t["address"] = tr("Address");
  // The failed-load page. %s: the product's name.
  t["heading"] = tr("%s can't reach its service");
  // TRANSLATORS: %1$s is the product's name, %2$s the name of the site
  // that could not be reached, such as docs.example.org.
  t["heading_host"] = tr("%1$s can't reach %2$s");
  t["reason"] = tr("The connection to the service failed.");
  t["try_again"] = tr("Try again");
  t["trying"] = tr("Trying again\u2026");
  t["nothing_to_try"] = tr("There is nothing to try again.");
  // TRANSLATORS: the heading of the engine's own error message, shown below
  // the address that failed.
  t["message"] = tr("Message");
  // The crash page. %s: the product's name.
  t["crashed"] = tr("%s stopped unexpectedly");
  t["crash_reason"] = tr("The page stopped several times in a row, so it was not opened again by itself.");
  t["reload"] = tr("Reload");
  t["reloading"] = tr("Reloading\u2026");
  t["nothing_to_reload"] = tr("There is nothing to reload.");

  Json countdown = Json::array();
  for (unsigned n = 0; n < kCountdownForms; ++n) {
    // TRANSLATORS: the failed-load page counts down to its next attempt;
    // %d is the number of seconds.
    countdown.push_back(i18n::ntr("Trying again in %d s.", "Trying again in %d s.", n));
  }
  return Json{{"lang", language.tag},
              {"dir", language.right_to_left ? "rtl" : "ltr"},
              {"texts", std::move(t)},
              {"countdown", std::move(countdown)}};
}

std::string script() {
  std::string out =
      "'use strict';\n"
      "// The texts of the program's own pages, in the user's language.\n"
      "window.__PANE_PAGE_TEXTS__ = Object.freeze(";
  append_json(out, texts());
  out +=
      ");\n"
      "document.documentElement.lang = window.__PANE_PAGE_TEXTS__.lang;\n"
      "document.documentElement.dir = window.__PANE_PAGE_TEXTS__.dir;\n";
  return out;
}

}  // namespace pane::own_page_texts
