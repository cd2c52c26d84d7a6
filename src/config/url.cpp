#include "config/url.hpp"

#include <glib.h>

#include <memory>

namespace pane {

namespace {

struct UriDeleter {
  void operator()(GUri* uri) const { g_uri_unref(uri); }
};

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

Result<Url> Url::parse(std::string_view text) {
  std::string owned(text);
  GError* raw_error = nullptr;
  std::unique_ptr<GUri, UriDeleter> uri(
      g_uri_parse(owned.c_str(), static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_SCHEME_NORMALIZE), &raw_error));
  if (!uri) {
    std::string debug = "UrlParse(\"" + std::string(raw_error ? raw_error->message : "invalid URL") + "\")";
    g_clear_error(&raw_error);
    return Error::of(std::move(debug));
  }
  Url url;
  url.text_ = std::move(owned);
  url.scheme_ = g_uri_get_scheme(uri.get());
  for (char& c : url.scheme_) c = static_cast<char>(g_ascii_tolower(c));
  if (const char* host = g_uri_get_host(uri.get())) {
    url.host_ = host;
    for (char& c : url.host_) c = static_cast<char>(g_ascii_tolower(c));
  }
  url.port_ = g_uri_get_port(uri.get());
  url.path_ = g_uri_get_path(uri.get());
  return url;
}

std::optional<std::uint16_t> Url::port_or_known_default() const {
  if (port_ >= 0) return static_cast<std::uint16_t>(port_);
  if (scheme_ == "http" || scheme_ == "ws") return 80;
  if (scheme_ == "https" || scheme_ == "wss") return 443;
  return std::nullopt;
}

bool Url::host_is_ip() const {
  if (host_.empty()) return false;
  // GUri keeps IPv6 literals without brackets.
  return g_hostname_is_ip_address(host_.c_str());
}

bool Url::same_origin(const Url& other) const {
  return scheme_ == other.scheme_ && host_ == other.host_ &&
         port_or_known_default() == other.port_or_known_default();
}

bool is_valid_utf8(std::string_view bytes) {
  return g_utf8_validate_len(bytes.data(), bytes.size(), nullptr);
}

std::string utf8_lossy(std::string_view bytes) {
  // Each maximal ill-formed subsequence becomes one U+FFFD, as the web's
  // decoders do (Unicode, "U+FFFD substitution of maximal subparts").
  std::string out;
  out.reserve(bytes.size());
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char b = s[i];
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
      ++i;
      continue;
    }
    int need = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
      need = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
      need = 2;
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      need = 3;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    }
    std::size_t j = i + 1;
    int got = 0;
    while (need > 0 && got < need && j < n) {
      const unsigned char c = s[j];
      const unsigned char first_lo = got == 0 ? lo : 0x80;
      const unsigned char first_hi = got == 0 ? hi : 0xBF;
      if (c < first_lo || c > first_hi) break;
      ++got;
      ++j;
    }
    if (need > 0 && got == need) {
      out.append(bytes.data() + i, j - i);
    } else {
      out += "\xEF\xBF\xBD";
    }
    i = j;
  }
  return out;
}

std::string percent_decode_lossy(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = hex_value(text[i + 1]);
      const int lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        bytes.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    bytes.push_back(text[i]);
  }
  return utf8_lossy(bytes);
}

}  // namespace pane
