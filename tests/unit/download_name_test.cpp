// Download names: whatever a page or a server suggests ends up as one plain
// file in the download folder, never hidden, never outside it, never too long
// for the file system, and a taken name gets a variant that keeps the
// extension.
#include "program/download_name.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/text.hpp"

namespace pane {
namespace {

using namespace std::string_literals;

TEST(DownloadName, MakesSuggestedNamesSafe) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"report.pdf", "report.pdf"},
      {"Quarterly report 2026.xlsx", "Quarterly report 2026.xlsx"},
      {"\u00fcbersicht \u65e5\u672c.txt", "\u00fcbersicht \u65e5\u672c.txt"},
      // Separators never reach the file system as such.
      {"../../etc/passwd", "_.._etc_passwd"},
      {"..\\..\\boot.ini", "_.._boot.ini"},
      {"/abs/path.txt", "_abs_path.txt"},
      // Hidden names, "." and "..".
      {".bashrc", "bashrc"},
      {"...", "download"},
      {"..", "download"},
      {" . .hidden ", "hidden"},
      // Control characters, C1 and line separators.
      {"a\nb\r\tc.txt", "a_b__c.txt"},
      {"\x1b[31mred.txt", "_[31mred.txt"},
      {"nul\0end.txt"s, "nul_end.txt"},
      {"\u0085x\u2028y\u2029.txt", "_x_y_.txt"},
      {"del\x7f.txt", "del_.txt"},
      // Bidirectional controls cannot turn "photo", U+202E, "gpj.sh" into
      // what shows as "photohs.jpg".
      {"photo\u202egpj.sh", "photo_gpj.sh"},
      {"a\u202ab\u202bc\u202cd\u202de.txt", "a_b_c_d_e.txt"},
      {"\u2066x\u2067y\u2068z\u2069.txt", "_x_y_z_.txt"},
      {"l\u200er\u200fm.txt", "l_r_m.txt"},
      {"\u0627\u061c.txt", "\u0627_.txt"},  // the Arabic letter mark
      // Bytes outside UTF-8 are shown as the replacement character.
      {"caf\xe9.txt", "caf\uFFFD.txt"},
      {"\xff\xfe", "\uFFFD\uFFFD"},
      // Nothing usable left.
      {"", "download"},
      {"   ", "download"},
      {"\u00a0\u3000", "download"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(safe_download_name(c.in), c.out) << "in: " << c.in;
  }
}

TEST(DownloadName, CutsLongNamesAtCharacterBoundariesAndKeepsTheExtension) {
  const struct {
    std::string in;
    std::size_t max;
    std::string out;
  } cases[] = {
      {"abcdefghij.pdf", 10, "abcdef.pdf"},
      {"abcdefghij", 4, "abcd"},
      // "é" is two bytes, "日" three: a cut never splits one.
      {"\u00e9\u00e9\u00e9\u00e9.txt", 8, "\u00e9\u00e9.txt"},
      {"\u00e9\u00e9\u00e9\u00e9.txt", 9, "\u00e9\u00e9.txt"},
      {"\u65e5\u65e5\u65e5.txt", 9, "\u65e5.txt"},
      {"\u65e5\u65e5\u65e5.txt", 10, "\u65e5\u65e5.txt"},
      {"\U0001F600\U0001F600.png", 8, "\U0001F600.png"},
      // A tail after a dot longer than half the room is not kept whole.
      {"a." + std::string(40, 'x'), 20, "a." + std::string(18, 'x')},
      // White space left at the end of a cut stem goes.
      {"ab   cd.txt", 9, "ab.txt"},
  };
  for (const auto& c : cases) {
    const std::string out = safe_download_name(c.in, c.max);
    EXPECT_EQ(out, c.out) << "in: " << c.in << " max " << c.max;
    EXPECT_LE(out.size(), c.max);
    EXPECT_TRUE(is_valid_utf8(out)) << out;
  }
}

TEST(DownloadName, LongestNamesFitTheFileSystem) {
  // 300 three-byte characters: every cut lands between two of them.
  std::string wide;
  for (int i = 0; i < 300; ++i) wide += "\u65e5";
  for (const std::string& in : {wide, wide + ".pdf", std::string(400, 'a') + ".tar.gz"}) {
    const std::string safe = safe_download_name(in);
    EXPECT_LE(safe.size(), kMaxFileNameBytes);
    EXPECT_GE(safe.size(), kMaxFileNameBytes - 3);
    EXPECT_TRUE(is_valid_utf8(safe));
    for (unsigned n : {1u, 10u, 12345u}) {
      const std::string variant = download_name_variant(safe, n);
      EXPECT_LE(variant.size(), kMaxFileNameBytes) << n;
      EXPECT_TRUE(is_valid_utf8(variant)) << n;
      EXPECT_NE(variant.find(" (" + std::to_string(n) + ")"), std::string::npos) << variant;
    }
  }
  EXPECT_TRUE(safe_download_name(wide + ".pdf").ends_with(".pdf"));
  EXPECT_TRUE(
      download_name_variant(safe_download_name(std::string(400, 'a') + ".tar.gz"), 3).ends_with("a (3).tar.gz"));
}

TEST(DownloadName, VariantsGoBeforeTheExtension) {
  const struct {
    std::string name;
    unsigned n;
    std::size_t max;
    std::string out;
  } cases[] = {
      {"report.pdf", 0, 255, "report.pdf"},
      {"report.pdf", 1, 255, "report (1).pdf"},
      {"report.pdf", 12, 255, "report (12).pdf"},
      {"notes", 2, 255, "notes (2)"},
      {"archive.tar.gz", 1, 255, "archive (1).tar.gz"},
      {"v1.2.zip", 1, 255, "v1.2 (1).zip"},
      {"my.tar", 1, 255, "my (1).tar"},
      // The stem gives way to the suffix.
      {"abcdefghij.pdf", 1, 14, "abcdef (1).pdf"},
      {"\u00e9\u00e9\u00e9.pdf", 1, 12, "\u00e9\u00e9 (1).pdf"},
      {"\u00e9\u00e9\u00e9.pdf", 1, 11, "\u00e9 (1).pdf"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(download_name_variant(c.name, c.n, c.max), c.out) << c.name << " " << c.n;
  }
}

}  // namespace
}  // namespace pane
