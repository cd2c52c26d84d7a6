#include "assets/sniff.hpp"
#include "assets/table.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pane::assets {
namespace {

using namespace std::literals;

std::optional<std::string_view> sniff(std::string_view text) {
  return sniff_content_type({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

TEST(Sniff, RecognisesFormatsByTheirLeadingBytes) {
  const struct {
    std::string_view bytes;
    std::optional<std::string_view> type;
  } cases[] = {
      // Images.
      {"\x89PNG\r\n\x1A\n\0\0\0\rIHDR"sv, "image/png"},
      {"\xFF\xD8\xFF\xE0\0\x10JFIF"sv, "image/jpeg"},
      {"GIF89a\x01\0\x01\0"sv, "image/gif"},
      {"GIF87a"sv, "image/gif"},
      {"RIFF\x24\x10\0\0WEBPVP8 "sv, "image/webp"},
      {"BM\x3E\0\0\0\0\0"sv, "image/bmp"},
      {"\0\0\x01\0\x01\0\x20\x20"sv, "image/vnd.microsoft.icon"},
      {"II*\0\x08\0\0\0"sv, "image/tiff"},
      {"MM\0*\0\0\0\x08"sv, "image/tiff"},
      {"\0\0\0\x1C"
       "ftypavif\0\0\0\0avifmif1miaf"sv,
       "image/avif"},
      {"\0\0\0\x1C"
       "ftypmif1\0\0\0\0mif1avifmiaf"sv,
       "image/avif"},  // AVIF under a HEIF brand
      {"\0\0\0\x18"
       "ftypheic\0\0\0\0mif1heic"sv,
       "image/heic"},
      {"\0\0\0\x18"
       "ftypmif1\0\0\0\0mif1miaf"sv,
       "image/heif"},
      {"\xFF\x0A\xFA\x7F"sv, "image/jxl"},
      {"\0\0\0\x0CJXL \r\n\x87\n"sv, "image/jxl"},
      {"8BPS\0\x01"sv, "image/vnd.adobe.photoshop"},
      // Audio.
      {"ID3\x04\0\0\0\0\0\0"sv, "audio/mpeg"},
      {"\xFF\xFB\x90\x64"sv, "audio/mpeg"},  // MPEG-1 layer III frame
      {"\xFF\xF3\x40\xC4"sv, "audio/mpeg"},  // MPEG-2 layer III frame
      {"RIFF\x24\x08\0\0WAVEfmt "sv, "audio/wav"},
      {"OggS\0\x02"sv, "audio/ogg"},
      {"fLaC\0\0\0\x22"sv, "audio/flac"},
      {"MThd\0\0\0\x06"sv, "audio/midi"},
      {"\0\0\0\x20"
       "ftypM4A \0\0\0\0M4A mp42isom"sv,
       "audio/mp4"},
      {"\0\0\0\x1C"
       "ftypmp42\0\0\0\0isomM4A "sv,
       "audio/mp4"},  // specific brand beats generic
      {"FORM\0\0\x10\0AIFFCOMM"sv, "audio/aiff"},
      {"#!AMR\n"sv, "audio/amr"},
      // Video.
      {"\0\0\0\x20"
       "ftypisom\0\0\x02\0isomiso2avc1mp41"sv,
       "video/mp4"},
      {"\0\0\0\x18"
       "ftypmp42\0\0\0\0mp42isom"sv,
       "video/mp4"},
      {"\0\0\0\x14"
       "ftypM4V \0\0\0\0M4V "sv,
       "video/x-m4v"},
      {"\0\0\0\x14"
       "ftypqt  \0\0\x02\0qt  "sv,
       "video/quicktime"},
      {"\x1A\x45\xDF\xA3\xA3\x42\x86\x81\x01\x42\x82\x84webm\x42\x87"sv, "video/webm"},
      {"\x1A\x45\xDF\xA3\xA3\x42\x82\x88matroska\x42\x87"sv, "video/x-matroska"},
      {"RIFF\0\0\0\0AVI LIST"sv, "video/x-msvideo"},
      {"FLV\x01\x05\0\0\0\x09"sv, "video/x-flv"},
      {"\0\0\x01\xBA\x44\0"sv, "video/mpeg"},
      {"\0\0\x01\xB3\x14\0"sv, "video/mpeg"},
      // Archives.
      {"PK\x03\x04\x14\0\0\0"sv, "application/zip"},
      {"PK\x05\x06\0\0\0\0"sv, "application/zip"},
      {"\x1F\x8B\x08\0\0\0\0\0"sv, "application/gzip"},
      {"BZh91AY&SY"sv, "application/x-bzip2"},
      {"\xFD"
       "7zXZ\0\0\x04"sv,
       "application/x-xz"},
      {"7z\xBC\xAF\x27\x1C\0\x04"sv, "application/x-7z-compressed"},
      {"Rar!\x1A\x07\0\xCF"sv, "application/vnd.rar"},
      {"Rar!\x1A\x07\x01\0\x33"sv, "application/vnd.rar"},
      {"\x28\xB5\x2F\xFD\x24\x05"sv, "application/zstd"},
      {"\x04\x22\x4D\x18\x64\x40"sv, "application/x-lz4"},
      // Documents.
      {"%PDF-1.7\n"sv, "application/pdf"},
      {"{\\rtf1\\ansi"sv, "application/rtf"},
      {"%!PS-Adobe-3.0\n"sv, "application/postscript"},
      // Fonts.
      {"wOFF\0\x01\0\0"sv, "font/woff"},
      {"wOF2\0\x01\0\0"sv, "font/woff2"},
      {"\0\x01\0\0\0\x0F\0\x80"sv, "font/ttf"},
      {"OTTO\0\x0B\0\x80"sv, "font/otf"},
      // Executables.
      {"\x7F"
       "ELF\x02\x01\x01\0"sv,
       "application/x-executable"},
      {"MZ\x90\0\x03\0"sv, "application/vnd.microsoft.portable-executable"},
      {"\0asm\x01\0\0\0"sv, "application/wasm"},
      {"\xCF\xFA\xED\xFE\x07\0\0\x01"sv, "application/x-mach-binary"},
      {"\xCA\xFE\xBA\xBE\0\0\0\x02"sv, "application/x-mach-binary"},  // fat binary, 2 archs
      {"\xCA\xFE\xBA\xBE\0\0\0\x34"sv, "application/java-vm"},        // class file, Java 8
      {"dex\n035\0"sv, "application/vnd.android.dex"},
      // Text forms.
      {"#!/bin/sh\necho hi\n"sv, "text/x-shellscript"},
      {"<?xml version=\"1.0\"?><a/>"sv, "text/xml"},
      {" \r\n<?xml version=\"1.0\"?>"sv, "text/xml"},
      {"Just some words.\n"sv, std::nullopt},
      {"{\"json\": true}"sv, std::nullopt},
      {"\x01\x02\x03\x04\x05"sv, std::nullopt},
      {""sv, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sniff(c.bytes), c.type) << testing::PrintToString(std::string(c.bytes));
  }
}

TEST(Sniff, RecognisesHtmlOpeningsAfterWhiteSpaceInAnyCase) {
  const struct {
    std::string_view bytes;
    bool html;
  } cases[] = {
      {"<!DOCTYPE html>", true},
      {"<!doctype HTML>", true},
      {" \t\r\n\x0C<html>", true},
      {"\n\n  <HEAD>", true},
      {"<script src=x>", true},
      {"<IFRAME>", true},
      {"<h1>Title</h1>", true},
      {"<div class=a>", true},
      {"<font>", true},
      {"<Table>", true},
      {"<a href=x>", true},
      {"<style>", true},
      {"<title>", true},
      {"<b>bold</b>", true},
      {"<body>", true},
      {"<br>", true},
      {"<p>text", true},
      {"<!-- comment -->", true},
      {"<!-->", true},
      // The opening must end with a space or ">".
      {"<html", false},
      {"<br/>", false},
      {"<abbr>", false},
      {"<h2>", false},
      {"<!DOCTYPE htm>", false},
      {"<!DOCTYPEhtml>", false},
      {"\v<html>", false},  // vertical tab is not HTML white space
      {"x<html>", false},
  };
  for (const auto& c : cases) {
    const auto expected = c.html ? std::optional<std::string_view>("text/html") : std::nullopt;
    EXPECT_EQ(sniff(c.bytes), expected) << testing::PrintToString(std::string(c.bytes));
  }
}

TEST(Sniff, RecognisesTheShippedStartPage) {
  // The page the shipped executable serves first, as its asset table holds it.
  const auto page = assets::embedded_table()->get("/index.html");
  ASSERT_TRUE(page);
  EXPECT_EQ(sniff(*page), "text/html") << page->substr(0, 80);
}

TEST(Sniff, FindsTarByItsHeaderMagicAtOffset257) {
  std::string archive(512, '\0');
  archive.replace(0, 9, "hello.txt");
  archive.replace(257, 8,
                  "ustar\0"
                  "00"sv);
  EXPECT_EQ(sniff(archive), "application/x-tar");
  // Cut before the magic ends: not enough bytes to tell.
  EXPECT_EQ(sniff(std::string_view(archive).substr(0, 261)), std::nullopt);
}

TEST(Sniff, NeedsTheWholePatternBeforeItAnswers) {
  // Every proper prefix of a PNG signature is too short to be recognised.
  constexpr auto png = "\x89PNG\r\n\x1A\n"sv;
  for (std::size_t n = 0; n < png.size(); ++n) {
    EXPECT_EQ(sniff(png.substr(0, n)), std::nullopt) << n;
  }
  // An ISO media box without a known brand stays unrecognised.
  EXPECT_EQ(sniff("\0\0\0\x14"
                  "ftypzzzz\0\0\0\0zzzz"sv),
            std::nullopt);
  EXPECT_EQ(sniff("\0\0\0\x14"
                  "ftyp"sv),
            std::nullopt);
  // An EBML header with another document type is not a video.
  EXPECT_EQ(sniff("\x1A\x45\xDF\xA3\x8B\x42\x82\x84"
                  "abcd"sv),
            std::nullopt);
}

}  // namespace
}  // namespace pane::assets
