// Content-type sniffing: recognises well-known file formats by their leading
// bytes, so that an asset is labelled by what it is rather than by its name.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace pane::assets {

// Returns the MIME type of a recognised format (e.g. "image/png",
// "application/zip", "text/html"), or nullopt for empty or unknown data.
// Text is recognised only in the forms HTML, XML and shell script; the
// result is never "text/plain", which would say nothing about the bytes.
// The returned view points to static storage.
std::optional<std::string_view> sniff_content_type(std::span<const std::uint8_t> body);

}  // namespace pane::assets
