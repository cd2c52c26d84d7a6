// Whether a page is the service's: its address's host is the service's
// host or another host under the same registrable domain (the service's
// sign-in host, its file host), by the public suffix list. Anything else a
// link leads to is another site, which the window names.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace pane {

// The registrable domain of a host by the public suffix list
// ("app.example.com" → "example.com", "foo.github.io" → "foo.github.io"),
// or none for a host that has none (an IP address, "localhost", a public
// suffix itself). The window gives the toolkit's list; tests give a table.
using BaseDomainOf = std::function<std::optional<std::string>(std::string_view host)>;

// What the window says about the site a document is on, when it is not the
// service's.
struct OtherSite {
  std::string host;         // as the address gives it, or the scheme for an address without one
  bool not_secure = false;  // plain http
  friend bool operator==(const OtherSite&, const OtherSite&) = default;
};

// The other site the document at `page_url` is on; none when it is the
// service (`service_url`), one of the program's own pages, or the empty
// document a view starts with. A host without a base domain (an IP address,
// a one-label host) counts as itself only.
std::optional<OtherSite> other_site(std::string_view page_url, std::string_view service_url,
                                    const BaseDomainOf& base_domain);

}  // namespace pane
