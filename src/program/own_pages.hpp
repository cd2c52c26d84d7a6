// The program's own pages: the start page, the failed-load page and the
// crash page, which the window puts up itself and which stand for the
// service rather than being places of their own. What counts as one is the
// asset server's own rule (assets::served_key): an address is an own page
// exactly when the scheme handler would answer it with that page, however
// the address spells it (escapes, a trailing slash, a name without ".html",
// a query or a fragment).
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assets/table.hpp"

namespace pane::program {

enum class OwnPage { None, Start, FailedLoad, Crash };

// The own pages of one window.
class OwnPages {
 public:
  // None: a window without own pages (a start page that is the service's).
  OwnPages() = default;
  // The failed-load and crash pages are the window's when `table` has them;
  // the start page is `start_url` when it is on the app scheme.
  OwnPages(std::shared_ptr<const assets::AssetTable> table, std::string_view start_url);

  // Which own page `uri` shows; None for any other address.
  OwnPage classify(std::string_view uri) const;
  // The failed-load or crash page: the pages that only the window may put
  // up, since they show what the window saw.
  static bool is_recovery_page(OwnPage page) { return page == OwnPage::FailedLoad || page == OwnPage::Crash; }

  // The address the window loads for `page`; empty when it has none.
  const std::string& address(OwnPage page) const;
  // The addresses of the pages this window has.
  std::vector<std::string> addresses() const;

  // The position in `uris` (nearest first) of the first entry that is no
  // own page: where back and forward go. Nothing when every entry is one.
  std::optional<std::size_t> nearest_other(const std::vector<std::string>& uris) const;

 private:
  struct Page {
    OwnPage kind = OwnPage::None;
    std::string address;
    std::string key;  // the asset it is served from
  };

  std::shared_ptr<const assets::AssetTable> table_;
  // Failed-load first: asked in this order.
  std::array<Page, 3> pages_{Page{OwnPage::FailedLoad, {}, {}}, Page{OwnPage::Crash, {}, {}},
                             Page{OwnPage::Start, {}, {}}};
};

}  // namespace pane::program
