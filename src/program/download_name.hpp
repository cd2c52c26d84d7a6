// File names for downloads. The name comes from the page or the server (a
// `download` attribute, a Content-Disposition header, the last part of the
// URL), so it is made safe before it names a file in the user's folder, and
// a name already taken gets a free variant, so nothing is overwritten.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pane {

// The longest file name, in bytes, that the usual Linux file systems accept.
inline constexpr std::size_t kMaxFileNameBytes = 255;

// The text of the desktop notice after a download, under the file's name,
// in the user's language: "Download finished" or "Download failed".
const char* download_notice(bool finished);

// The name given when nothing usable is left of a suggested one.
inline constexpr std::string_view kFallbackDownloadName = "download";

// `suggested` made safe to name a file in the download folder:
// - path separators ("/" and "\") become "_", so the name stays in the folder;
// - control characters (C0, DEL, C1, U+2028 and U+2029) and the
//   bidirectional controls (U+061C, U+200E, U+200F, U+202A to U+202E,
//   U+2066 to U+2069) become "_", and bytes
//   that are no part of well-formed UTF-8 become U+FFFD;
// - leading dots and white space, and trailing white space, go, so the file
//   is neither hidden nor "." or "..";
// - the name is cut to `max_bytes` bytes at a character boundary, from the
//   end of its stem so that its extension stays;
// - an empty result is kFallbackDownloadName.
std::string safe_download_name(std::string_view suggested, std::size_t max_bytes = kMaxFileNameBytes);

// The `n`-th variant of a safe `name`: `name` itself for 0, else " (n)"
// before its extension ("report.pdf" → "report (1).pdf", "a.tar.gz" →
// "a (1).tar.gz", "notes" → "notes (2)"), the stem cut at a character
// boundary so that the whole stays within `max_bytes`.
std::string download_name_variant(std::string_view name, unsigned n, std::size_t max_bytes = kMaxFileNameBytes);

}  // namespace pane
