#include "window/shown_page.hpp"

#include <algorithm>
#include <utility>

#include "program/document_uri.hpp"
#include "support/text.hpp"
#include "window/signals.hpp"

namespace pane::window {

ShownPage::Watch::Watch(Watch&& other) noexcept
    : owner_(std::exchange(other.owner_, nullptr)), id_(std::exchange(other.id_, 0)) {}

ShownPage::Watch& ShownPage::Watch::operator=(Watch&& other) noexcept {
  if (this == &other) return *this;
  if (owner_) owner_->unwatch(id_);
  owner_ = std::exchange(other.owner_, nullptr);
  id_ = std::exchange(other.id_, 0);
  return *this;
}

ShownPage::Watch::~Watch() {
  if (owner_) owner_->unwatch(id_);
}

ShownPage::ShownPage(WebKitWebView* view, OwnPages pages) : view_(view), pages_(std::move(pages)) {
  load_changed_ = connect<&ShownPage::on_load_changed>(view_, signals::load_changed, this);
}

ShownPage::~ShownPage() { *alive_ = false; }

ShownPage::Watch ShownPage::watch(Listener listener) {
  const unsigned id = next_id_++;
  listeners_.emplace_back(id, std::move(listener));
  return Watch(this, id);
}

void ShownPage::unwatch(unsigned id) {
  std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
}

void ShownPage::load_own_page(const std::string& uri) {
  own_load_ = uri;
  webkit_web_view_load_uri(view_, uri.c_str());
}

bool ShownPage::navigation_allowed(WebKitNavigationAction* action) {
  const std::string target(or_empty(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action))));
  if (!own_load_.empty() && target == own_load_ && !webkit_navigation_action_is_redirect(action)) {
    own_load_.clear();
    return true;
  }
  if (!OwnPages::is_recovery_page(pages_.classify(target))) return true;
  // Reloading the recovery page shown (a key, the page itself) keeps it:
  // it still shows only what the window knows.
  return webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_RELOAD &&
         OwnPages::is_recovery_page(own_page_);
}

void ShownPage::on_load_changed(WebKitLoadEvent event) {
  if (event == WEBKIT_LOAD_COMMITTED) {
    // Only a commit changes the document: until then the view's address
    // may already name a load that is under way.
    committed_ = or_empty(webkit_web_view_get_uri(view_));
    own_page_ = pages_.classify(committed_);
  }
  // A listener may undo watches, its own or others', or end the window and
  // this object with it: each is looked up before it is called, and called
  // through a copy.
  const auto alive = alive_;
  std::vector<unsigned> ids;
  ids.reserve(listeners_.size());
  for (const auto& entry : listeners_) ids.push_back(entry.first);
  for (const unsigned id : ids) {
    if (!*alive) return;
    const auto found =
        std::find_if(listeners_.begin(), listeners_.end(), [id](const auto& entry) { return entry.first == id; });
    if (found == listeners_.end()) continue;
    const Listener listener = found->second;
    listener(event);
  }
}

std::string ShownPage::document_uri() const {
  return program::document_uri(or_empty(webkit_web_view_get_uri(view_)), committed_);
}

}  // namespace pane::window
