// The asset table: the web content compiled into the executable, each file
// Brotli-compressed, indexed by its absolute path ("/index.html").
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace pane::assets {

struct Entry {
  std::string_view key;                // absolute path, exact match
  std::span<const std::uint8_t> data;  // Brotli stream
};

struct PageCspHashes {
  std::string_view key;
  std::span<const std::string_view> hashes;
};

struct AssetTable {
  std::span<const Entry> entries;  // sorted by key, generated at build time
  // Script and style hashes for content-security policies. Consulted only
  // when the configuration carries a policy.
  std::span<const std::string_view> global_csp_hashes;
  std::span<const PageCspHashes> page_csp_hashes;
  // The service URL this variant was built for (empty in tables made by
  // hand): the failed-load page names any other host it could not reach.
  std::string_view service_url;

  // The entry stored under exactly `key`, or null. Allocates nothing.
  const Entry* find(std::string_view key) const;

  // The entry's bytes, decompressed afresh; nothing when the key is absent or
  // the stored bytes do not decompress.
  std::optional<std::string> get(std::string_view key) const;
};

// Decompresses a Brotli stream through 4096-byte buffers; nothing when the
// stream is broken or truncated.
std::optional<std::string> brotli_decompress(std::span<const std::uint8_t> compressed);

// The table of this build variant, generated from its content folder.
std::shared_ptr<const AssetTable> embedded_table();

}  // namespace pane::assets
