#include "config/service_site.hpp"

#include "config/origin.hpp"
#include "config/url.hpp"

namespace pane {

namespace {

// A host and every host under the same registrable domain, or the host
// alone.
std::string site_of(const std::string& host, const BaseDomainOf& base_domain) {
  if (base_domain) {
    if (auto base = base_domain(host); base && !base->empty()) return *base;
  }
  return host;
}

}  // namespace

std::optional<OtherSite> other_site(std::string_view page_url, std::string_view service_url,
                                    const BaseDomainOf& base_domain) {
  auto page = Url::parse(page_url);
  // Nothing committed yet, or an address no document is shown at.
  if (!page) return std::nullopt;
  const std::string& scheme = page->scheme();
  if (scheme == kScheme || scheme == "about") return std::nullopt;
  if (page->host().empty()) return OtherSite{scheme, false};
  const bool web = scheme == "http" || scheme == "https";
  if (web) {
    if (auto service = Url::parse(service_url); service && !service->host().empty()) {
      if (site_of(page->host(), base_domain) == site_of(service->host(), base_domain)) return std::nullopt;
    }
  }
  return OtherSite{page->host(), scheme == "http"};
}

}  // namespace pane
