#include "assets/sniff.hpp"

#include <algorithm>
#include <bit>
#include <iterator>

namespace pane::assets {
namespace {

using namespace std::literals;

// A fixed byte pattern at a fixed offset. When `mask` is not empty it has the
// pattern's length, and only the bits set in it are compared (RIFF and FORM
// containers carry a length in bytes 4..7; MP3 frame headers vary in their
// low bits).
struct Signature {
  std::size_t offset;
  std::string_view bytes;
  std::string_view mask;
  std::string_view type;
};

// Checked in order, first match wins. Where one pattern is a prefix of
// another, the longer one comes first ("#!AMR" before "#!", the fat Mach-O
// header before the Java class file that shares its magic number).
constexpr Signature kSignatures[] = {
    // Images.
    {0, "\x89PNG\r\n\x1A\n"sv, {}, "image/png"},
    {0, "\xFF\xD8\xFF"sv, {}, "image/jpeg"},
    {0, "GIF87a"sv, {}, "image/gif"},
    {0, "GIF89a"sv, {}, "image/gif"},
    {0, "RIFF\0\0\0\0WEBP"sv, "\xFF\xFF\xFF\xFF\0\0\0\0\xFF\xFF\xFF\xFF"sv, "image/webp"},
    {0, "\0\0\x01\0"sv, {}, "image/vnd.microsoft.icon"},
    {0, "II*\0"sv, {}, "image/tiff"},
    {0, "MM\0*"sv, {}, "image/tiff"},
    {0, "\xFF\x0A"sv, {}, "image/jxl"},                  // bare JPEG XL code stream
    {0, "\0\0\0\x0CJXL \r\n\x87\n"sv, {}, "image/jxl"},  // JPEG XL container
    {0, "8BPS"sv, {}, "image/vnd.adobe.photoshop"},
    {0, "BM"sv, {}, "image/bmp"},

    // Audio.
    {0, "ID3"sv, {}, "audio/mpeg"},
    // MPEG audio layer III frame sync: 11 set bits, then version and layer.
    {0, "\xFF\xFA"sv, "\xFF\xFE"sv, "audio/mpeg"},  // MPEG-1
    {0, "\xFF\xF2"sv, "\xFF\xFE"sv, "audio/mpeg"},  // MPEG-2
    {0, "\xFF\xE2"sv, "\xFF\xFE"sv, "audio/mpeg"},  // MPEG-2.5
    {0, "RIFF\0\0\0\0WAVE"sv, "\xFF\xFF\xFF\xFF\0\0\0\0\xFF\xFF\xFF\xFF"sv, "audio/wav"},
    {0, "OggS"sv, {}, "audio/ogg"},
    {0, "fLaC"sv, {}, "audio/flac"},
    {0, "MThd"sv, {}, "audio/midi"},
    {0, "FORM\0\0\0\0AIFF"sv, "\xFF\xFF\xFF\xFF\0\0\0\0\xFF\xFF\xFF\xFF"sv, "audio/aiff"},
    {0, "FORM\0\0\0\0AIFC"sv, "\xFF\xFF\xFF\xFF\0\0\0\0\xFF\xFF\xFF\xFF"sv, "audio/aiff"},
    {0, "#!AMR"sv, {}, "audio/amr"},

    // Video (ISO media files and Matroska are told apart below).
    {0, "RIFF\0\0\0\0AVI "sv, "\xFF\xFF\xFF\xFF\0\0\0\0\xFF\xFF\xFF\xFF"sv, "video/x-msvideo"},
    {0, "FLV\x01"sv, {}, "video/x-flv"},
    {0, "\0\0\x01\xBA"sv, {}, "video/mpeg"},  // program stream pack header
    {0, "\0\0\x01\xB3"sv, {}, "video/mpeg"},  // sequence header

    // Archives and compressed data.
    {0, "PK\x03\x04"sv, {}, "application/zip"},
    {0, "PK\x05\x06"sv, {}, "application/zip"},  // empty archive
    {0, "PK\x07\x08"sv, {}, "application/zip"},  // spanned archive
    {0, "\x1F\x8B\x08"sv, {}, "application/gzip"},
    {0, "BZh"sv, {}, "application/x-bzip2"},
    {0,
     "\xFD"
     "7zXZ\0"sv,
     {},
     "application/x-xz"},
    {0, "7z\xBC\xAF\x27\x1C"sv, {}, "application/x-7z-compressed"},
    {0, "Rar!\x1A\x07\0"sv, {}, "application/vnd.rar"},
    {0, "Rar!\x1A\x07\x01\0"sv, {}, "application/vnd.rar"},
    {0, "\x28\xB5\x2F\xFD"sv, {}, "application/zstd"},
    {0, "\x04\x22\x4D\x18"sv, {}, "application/x-lz4"},
    {257, "ustar"sv, {}, "application/x-tar"},

    // Documents.
    {0, "%PDF-"sv, {}, "application/pdf"},
    {0, "{\\rtf"sv, {}, "application/rtf"},
    {0, "%!PS-Adobe-"sv, {}, "application/postscript"},

    // Fonts.
    {0, "wOFF"sv, {}, "font/woff"},
    {0, "wOF2"sv, {}, "font/woff2"},
    {0, "\0\x01\0\0"sv, {}, "font/ttf"},
    {0, "true"sv, {}, "font/ttf"},
    {0, "OTTO"sv, {}, "font/otf"},

    // Executables.
    {0,
     "\x7F"
     "ELF"sv,
     {},
     "application/x-executable"},
    {0, "\0asm"sv, {}, "application/wasm"},
    {0, "\xFE\xED\xFA\xCE"sv, {}, "application/x-mach-binary"},
    {0, "\xFE\xED\xFA\xCF"sv, {}, "application/x-mach-binary"},
    {0, "\xCE\xFA\xED\xFE"sv, {}, "application/x-mach-binary"},
    {0, "\xCF\xFA\xED\xFE"sv, {}, "application/x-mach-binary"},
    // A fat Mach-O file counts its architectures where a Java class file
    // keeps its version; the count is small, class file versions start at 45.
    {0, "\xCA\xFE\xBA\xBE\0\0\0\0"sv, "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xE0"sv, "application/x-mach-binary"},
    {0, "\xCA\xFE\xBA\xBE"sv, {}, "application/java-vm"},
    {0, "dex\n"sv, {}, "application/vnd.android.dex"},
    {0, "MZ"sv, {}, "application/vnd.microsoft.portable-executable"},

    // Text forms that start at the first byte.
    {0, "#!"sv, {}, "text/x-shellscript"},
};

// Brands of ISO base media files ("ftyp" box). Generic brands only say how
// the file is structured; a specific brand among the compatible ones wins
// over them (a HEIF file whose major brand is "mif1" may be AVIF).
struct Brand {
  std::string_view brand;
  std::string_view type;
  bool generic;
};

constexpr Brand kBrands[] = {
    {"avif"sv, "image/avif", false},
    {"avis"sv, "image/avif", false},
    {"heic"sv, "image/heic", false},
    {"heix"sv, "image/heic", false},
    {"heim"sv, "image/heic", false},
    {"heis"sv, "image/heic", false},
    {"hevc"sv, "image/heic-sequence", false},
    {"hevx"sv, "image/heic-sequence", false},
    {"mif1"sv, "image/heif", true},
    {"msf1"sv, "image/heif-sequence", true},
    {"M4A "sv, "audio/mp4", false},
    {"M4B "sv, "audio/mp4", false},
    {"M4V "sv, "video/x-m4v", false},
    {"M4VH"sv, "video/x-m4v", false},
    {"M4VP"sv, "video/x-m4v", false},
    {"qt  "sv, "video/quicktime", false},
    {"3gp4"sv, "video/3gpp", false},
    {"3gp5"sv, "video/3gpp", false},
    {"3gp6"sv, "video/3gpp", false},
    {"3g2a"sv, "video/3gpp2", false},
    {"avc1"sv, "video/mp4", false},
    {"dash"sv, "video/mp4", false},
    {"F4V "sv, "video/mp4", false},
    {"MSNV"sv, "video/mp4", false},
    {"NDAS"sv, "video/mp4", false},
    {"isom"sv, "video/mp4", true},
    {"iso2"sv, "video/mp4", true},
    {"iso4"sv, "video/mp4", true},
    {"iso5"sv, "video/mp4", true},
    {"iso6"sv, "video/mp4", true},
    {"mp41"sv, "video/mp4", true},
    {"mp42"sv, "video/mp4", true},
};

// Matroska files share the EBML header; its DocType element names the kind.
struct DocType {
  std::string_view name;
  std::string_view type;
};

constexpr DocType kDocTypes[] = {
    {"webm"sv, "video/webm"},
    {"matroska"sv, "video/x-matroska"},
};

// HTML openings, written in upper case and compared without regard to ASCII
// case; each must be followed by a space or ">" (the HTML patterns of the
// WHATWG MIME Sniffing standard).
constexpr std::string_view kHtmlOpenings[] = {
    "<!DOCTYPE HTML"sv, "<HTML"sv, "<HEAD"sv,  "<SCRIPT"sv, "<IFRAME"sv, "<H1"sv,   "<DIV"sv, "<FONT"sv,
    "<TABLE"sv,         "<A"sv,    "<STYLE"sv, "<TITLE"sv,  "<B"sv,      "<BODY"sv, "<BR"sv,  "<P"sv,
    "<!--"sv,
};

using Bytes = std::span<const std::uint8_t>;

bool matches(Bytes body, const Signature& s) {
  if (body.size() < s.offset || body.size() - s.offset < s.bytes.size()) return false;
  for (std::size_t i = 0; i < s.bytes.size(); ++i) {
    const auto mask = s.mask.empty() ? std::uint8_t{0xFF} : static_cast<std::uint8_t>(s.mask[i]);
    if ((body[s.offset + i] & mask) != (static_cast<std::uint8_t>(s.bytes[i]) & mask)) return false;
  }
  return true;
}

bool equals_at(Bytes body, std::size_t offset, std::string_view text) {
  return matches(body, Signature{offset, text, {}, {}});
}

std::uint32_t read_be32(Bytes body, std::size_t offset) {
  return (std::uint32_t{body[offset]} << 24) | (std::uint32_t{body[offset + 1]} << 16) |
         (std::uint32_t{body[offset + 2]} << 8) | std::uint32_t{body[offset + 3]};
}

std::optional<std::string_view> sniff_iso_media(Bytes body) {
  if (!equals_at(body, 4, "ftyp"sv) || body.size() < 12) return std::nullopt;
  // The box holds the major brand (offset 8), a minor version (12) and then
  // the compatible brands up to the box's end; a size of 0 means the box
  // runs to the end of the file.
  std::size_t box_end = read_be32(body, 0);
  if (box_end == 0 || box_end > body.size()) box_end = body.size();
  std::optional<std::string_view> generic;
  for (std::size_t at = 8; at == 8 || at + 4 <= box_end; at += at == 8 ? 8 : 4) {
    const auto brand = std::find_if(std::begin(kBrands), std::end(kBrands),
                                    [&](const Brand& b) { return equals_at(body, at, b.brand); });
    if (brand == std::end(kBrands)) continue;
    if (!brand->generic) return brand->type;
    if (!generic) generic = brand->type;
  }
  return generic;
}

std::optional<std::string_view> sniff_matroska(Bytes body) {
  if (!equals_at(body, 0, "\x1A\x45\xDF\xA3"sv)) return std::nullopt;
  // The DocType element (id 0x4282) sits early in the EBML header; its size
  // is a variable-length integer whose leading zero bits give its length.
  const std::size_t limit = std::min<std::size_t>(body.size(), 64);
  for (std::size_t at = 4; at + 2 < limit; ++at) {
    if (body[at] != 0x42 || body[at + 1] != 0x82) continue;
    const std::uint8_t first = body[at + 2];
    const int length = std::countl_zero(first) + 1;
    if (first == 0 || at + 2 + static_cast<std::size_t>(length) > body.size()) return std::nullopt;
    std::uint64_t size = first & (0xFFu >> length);
    const std::size_t name_at = at + 2 + static_cast<std::size_t>(length);
    for (std::size_t i = at + 3; i < name_at; ++i) size = (size << 8) | body[i];
    for (const DocType& d : kDocTypes) {
      if (size == d.name.size() && equals_at(body, name_at, d.name)) return d.type;
    }
    return std::nullopt;
  }
  return std::nullopt;
}

bool is_html_space(std::uint8_t b) { return b == 0x09 || b == 0x0A || b == 0x0C || b == 0x0D || b == 0x20; }

std::uint8_t ascii_upper(std::uint8_t b) { return b >= 'a' && b <= 'z' ? static_cast<std::uint8_t>(b - 'a' + 'A') : b; }

bool starts_html_opening(Bytes text, std::string_view opening) {
  if (text.size() <= opening.size()) return false;  // the terminating byte is required
  for (std::size_t i = 0; i < opening.size(); ++i) {
    if (ascii_upper(text[i]) != static_cast<std::uint8_t>(opening[i])) return false;
  }
  const std::uint8_t next = text[opening.size()];
  return next == ' ' || next == '>';
}

std::optional<std::string_view> sniff_markup(Bytes body) {
  const auto start = std::find_if_not(body.begin(), body.end(), is_html_space);
  const Bytes text = body.subspan(static_cast<std::size_t>(start - body.begin()));
  for (std::string_view opening : kHtmlOpenings) {
    if (starts_html_opening(text, opening)) return "text/html";
  }
  if (equals_at(text, 0, "<?xml"sv)) return "text/xml";
  return std::nullopt;
}

}  // namespace

std::optional<std::string_view> sniff_content_type(std::span<const std::uint8_t> body) {
  for (const Signature& s : kSignatures) {
    if (matches(body, s)) return s.type;
  }
  if (auto type = sniff_iso_media(body)) return type;
  if (auto type = sniff_matroska(body)) return type;
  return sniff_markup(body);
}

}  // namespace pane::assets
