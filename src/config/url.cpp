#include "config/url.hpp"

#include <glib.h>

#include "support/foreign_error.hpp"

namespace pane {

Result<Url> Url::parse(std::string_view text) {
  std::string owned(text);
  g_autoptr(GError) error = nullptr;
  g_autoptr(GUri) uri =
      g_uri_parse(owned.c_str(), static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_SCHEME_NORMALIZE), &error);
  if (!uri) return gerror_error(error, "invalid URL", "UrlParse");
  Url url;
  url.text_ = std::move(owned);
  url.scheme_ = g_uri_get_scheme(uri);
  for (char& c : url.scheme_) c = static_cast<char>(g_ascii_tolower(c));
  if (const char* host = g_uri_get_host(uri)) {
    url.written_host_ = host;
    url.host_ = host;
    for (char& c : url.host_) c = static_cast<char>(g_ascii_tolower(c));
  }
  url.port_ = g_uri_get_port(uri);
  url.path_ = g_uri_get_path(uri);
  return url;
}

std::optional<std::uint16_t> Url::port_or_known_default() const {
  if (port_ >= 0) return static_cast<std::uint16_t>(port_);
  if (scheme_ == "http" || scheme_ == "ws") return 80;
  if (scheme_ == "https" || scheme_ == "wss") return 443;
  return std::nullopt;
}

std::optional<std::uint16_t> Url::port_as_written() const {
  // The parse above fills in the scheme's own port where none is written;
  // the text itself is split again for the one caller that shows the port.
  int port = -1;
  if (!g_uri_split_network(text_.c_str(), G_URI_FLAGS_ENCODED, nullptr, nullptr, &port, nullptr) || port < 0) {
    return std::nullopt;
  }
  return static_cast<std::uint16_t>(port);
}

bool Url::host_is_ip() const {
  if (host_.empty()) return false;
  // GUri keeps IPv6 literals without brackets.
  return g_hostname_is_ip_address(host_.c_str());
}

bool Url::same_origin(const Url& other) const {
  return scheme_ == other.scheme_ && host_ == other.host_ && port_or_known_default() == other.port_or_known_default();
}

}  // namespace pane
