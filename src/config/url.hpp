// URLs as the configuration and the bridge see them: parsed once, kept
// with their text and the parts that decisions depend on.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "support/result.hpp"

namespace pane {

class Url {
 public:
  // Parses an absolute URL (RFC 3986). Fails with a debug description when
  // the text is not an absolute URL.
  static Result<Url> parse(std::string_view text);

  const std::string& str() const { return text_; }
  const std::string& scheme() const { return scheme_; }  // lower case
  const std::string& host() const { return host_; }      // empty when none
  // The host in the case it was written in (decoded, IPv6 without
  // brackets), for a name shown to the user; decisions use host().
  const std::string& host_as_written() const { return written_host_; }
  // The port as written; none when the address names none, or an empty one.
  std::optional<std::uint16_t> port_as_written() const;
  // Port as written, or the scheme's well-known port (http 80, https 443).
  std::optional<std::uint16_t> port_or_known_default() const;
  const std::string& path() const { return path_; }
  // True when the host is an IPv4 or IPv6 address rather than a domain name.
  bool host_is_ip() const;

  // Same scheme, host and port: the rule that decides whether a page is ours.
  bool same_origin(const Url& other) const;

 private:
  std::string text_;
  std::string scheme_;
  std::string host_;
  std::string written_host_;
  int port_ = -1;
  std::string path_;
};

}  // namespace pane
