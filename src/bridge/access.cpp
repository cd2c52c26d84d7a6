/*
 * Decides from a page's URL and window label whether it may use the bridge. Local pages are
 * recognised by origin, while remote ones need a scope that matches both window and domain. When
 * no scope does, the flags collected during the search select the wording of the refusal.
 */
#include "bridge/access.hpp"

#include <algorithm>

#include "config/origin.hpp"
#include "support/concat.hpp"

namespace pane::bridge {

bool is_local_url(std::string_view url) {
  // Never destroyed: a request still in hand while the process exits must
  // not find it gone.
  static const Url* base = new Url(Url::parse(kBaseUrl).value());
  // Every request of a page asks about the same URL: remember the last answer.
  thread_local std::string last_url;
  thread_local bool last_local = false;
  // The empty check keeps the initial state from passing as a remembered answer. The cache is per
  // thread, so it needs no lock.
  if (!last_url.empty() && url == last_url) return last_local;
  const auto parsed = Url::parse(url);
  last_local = parsed && parsed->same_origin(*base);
  last_url.assign(url);
  return last_local;
}

AccessLookup lookup_remote_access(const std::vector<RemoteDomainAccessScope>& scopes, std::string_view label,
                                  std::string_view url) {
  AccessLookup out;
  const auto parsed = Url::parse(url);
  for (const auto& scope : scopes) {
    const bool window = std::find(scope.windows.begin(), scope.windows.end(), label) != scope.windows.end();
    bool domain = false;
    if (parsed) {
      const bool scheme = !scope.scheme || *scope.scheme == parsed->scheme();
      domain = scheme && !parsed->host().empty() && !parsed->host_is_ip() && parsed->host() == scope.domain;
    }
    if (window && domain) {
      // Copied, so the result stays valid after RemoteAccess releases its lock.
      out.granted = scope;
      return out;
    }
    out.window_matched = out.window_matched || window;
    out.domain_matched = out.domain_matched || domain;
  }
  return out;
}

std::string refusal_text(std::string_view label, std::string_view url, const AccessLookup& lookup) {
  // Both flags can be set by different scopes; the window is tested first, so the URL is then
  // named.
  if (lookup.window_matched) return concat("Scope not defined for URL `", url, "`. See ", kAccessDocs);
  if (lookup.domain_matched) return concat("Scope not defined for window `", label, "`. See ", kAccessDocs);
  return concat("Scope not defined for window `", label, "` and URL `", url, "`. See ", kAccessDocs);
}

}  // namespace pane::bridge
