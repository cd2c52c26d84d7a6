// Which pages may use the bridge: pages of the app URL scheme always; remote
// pages only through a rule of the remote-domain access list.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/app_config.hpp"

namespace pane::bridge {

inline constexpr std::string_view kAccessDocs = "docs/bridge-access.md";

// A page is local when its URL has the origin of pane://localhost.
bool is_local_url(std::string_view url);

struct AccessLookup {
  std::optional<RemoteDomainAccessScope> granted;  // the first entry that grants
  bool window_matched = false;
  bool domain_matched = false;
};

AccessLookup lookup_remote_access(const std::vector<RemoteDomainAccessScope>& scopes, std::string_view label,
                                  std::string_view url);

// The refusal text for a page that no entry grants.
std::string refusal_text(std::string_view label, std::string_view url, const AccessLookup& lookup);

// The remote-domain access list, read under its lock once per request from
// a remote page.
class RemoteAccess {
 public:
  explicit RemoteAccess(std::vector<RemoteDomainAccessScope> scopes) : scopes_(std::move(scopes)) {}
  AccessLookup lookup(std::string_view label, std::string_view url) const {
    std::lock_guard lock(mutex_);
    return lookup_remote_access(scopes_, label, url);
  }

 private:
  mutable std::mutex mutex_;
  std::vector<RemoteDomainAccessScope> scopes_;
};

}  // namespace pane::bridge
