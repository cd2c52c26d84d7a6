/*
 * Resolves each own page to an address and an asset key in the constructor. classify then looks up
 * the key a given address is served from and compares it with those, so different spellings of one
 * page match.
 */
#include "program/own_pages.hpp"

#include <utility>

#include "assets/scheme.hpp"
#include "config/origin.hpp"

namespace pane::program {

namespace {

// address() returns a reference, so its no-match case needs a string that outlives the call.
const std::string kNone;

}  // namespace

OwnPages::OwnPages(std::shared_ptr<const assets::AssetTable> table, std::string_view start_url)
    : table_(std::move(table)) {
  if (!table_) return;
  for (Page& page : pages_) {
    switch (page.kind) {
      case OwnPage::FailedLoad:
        if (table_->find(kFailedLoadPagePath)) page.address = app_url(kFailedLoadPagePath);
        break;
      case OwnPage::Crash:
        if (table_->find(kCrashPagePath)) page.address = app_url(kCrashPagePath);
        break;
      case OwnPage::Start:
        if (assets::is_app_scheme(start_url)) page.address = std::string(start_url);
        break;
      case OwnPage::None: break;
    }
    if (page.address.empty()) continue;
    if (auto key = assets::served_key(*table_, page.address)) {
      page.key = std::move(*key);
    } else {
      // A start address that the table cannot serve is dropped again, so a page keeps an address
      // only when an asset answers for it.
      page.address.clear();
    }
  }
}

OwnPage OwnPages::classify(std::string_view uri) const {
  if (!table_) return OwnPage::None;
  const auto key = assets::served_key(*table_, uri);
  if (!key) return OwnPage::None;
  for (const Page& page : pages_) {
    // An empty key marks a page this window lacks. If the start page shares the failed-load page's
    // asset, the earlier entry wins: FailedLoad.
    if (!page.key.empty() && page.key == *key) return page.kind;
  }
  return OwnPage::None;
}

const std::string& OwnPages::address(OwnPage kind) const {
  for (const Page& page : pages_) {
    if (page.kind == kind) return page.address;
  }
  return kNone;
}

std::vector<std::string> OwnPages::addresses() const {
  std::vector<std::string> all;
  for (const Page& page : pages_) {
    if (!page.address.empty()) all.push_back(page.address);
  }
  return all;
}

std::optional<std::size_t> OwnPages::nearest_other(const std::vector<std::string>& uris) const {
  for (std::size_t i = 0; i < uris.size(); ++i) {
    if (classify(uris[i]) == OwnPage::None) return i;
  }
  return std::nullopt;
}

}  // namespace pane::program
