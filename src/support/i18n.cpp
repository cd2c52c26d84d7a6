/*
 * Looks up translations through gettext, fills their patterns and reports which language is in
 * use. start() has to run first, since it binds the domain that the lookups name. The language is
 * not stored: it is read from the catalog's own header each time, so it follows whichever catalog
 * gettext picks. isolate() builds on that to decide whether a text needs direction marks.
 */
#include "support/i18n.hpp"

#include <glib.h>
#include <libintl.h>

#include <array>
#include <clocale>
#include <cstring>

#ifndef PANE_GETTEXT_DOMAIN
#error "PANE_GETTEXT_DOMAIN names the program's catalogs (set by src/CMakeLists.txt)"
#endif
#ifndef PANE_LOCALE_RELATIVE
#error "PANE_LOCALE_RELATIVE is the locale folder seen from the bindir (set by src/CMakeLists.txt)"
#endif

namespace pane::i18n {

namespace {

constexpr char kDomain[] = PANE_GETTEXT_DOMAIN;

// Languages written from right to left, by their primary subtag.
constexpr std::array<std::string_view, 10> kRightToLeft{"ar", "ckb", "dv", "fa", "he", "ps", "sd", "ug", "ur", "yi"};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

const char* tr(const char* msgid) { return dgettext(kDomain, msgid); }

const char* ntr(const char* msgid, const char* plural, unsigned long n) {
  return dngettext(kDomain, msgid, plural, n);
}

const char* ctr(const char* context, const char* msgid) {
  // gettext keeps a context before the text, joined by EOT.
  std::string key = std::string(context) + '\004' + msgid;
  // gettext hands back the very pointer it was given when it finds nothing. Comparing pointers
  // detects that, and returning msgid instead keeps the caller from getting the key's buffer,
  // which is freed on return, or seeing the context in the text.
  const char* found = dgettext(kDomain, key.c_str());
  return found == key.c_str() ? msgid : found;
}

std::string format(std::string_view pattern, std::initializer_list<std::string_view> args) {
  std::string out;
  out.reserve(pattern.size());
  std::size_t next = 0;  // the argument of the next unnumbered conversion
  std::size_t i = 0;
  while (i < pattern.size()) {
    const char c = pattern[i];
    if (c != '%' || i + 1 >= pattern.size()) {
      out += c;
      ++i;
      continue;
    }
    if (pattern[i + 1] == '%') {
      out += '%';
      i += 2;
      continue;
    }
    // %[N$](s|d|u)
    std::size_t j = i + 1;
    // For "%2$s" the digits give number 2, so index becomes 1 and j moves past the "$" to the "s".
    // For a plain "%s", j stays right after the "%" and index is the next unused argument.
    std::size_t index = next;
    bool numbered = false;
    std::size_t k = j;
    // Reading stops once the value reaches 100, so it stays below 1000 and a long run of digits
    // cannot overflow it.
    std::size_t number = 0;
    while (k < pattern.size() && is_digit(pattern[k]) && number < 100) number = number * 10 + (pattern[k++] - '0');
    if (k > j && k < pattern.size() && pattern[k] == '$' && number > 0) {
      index = number - 1;
      numbered = true;
      j = k + 1;
    }
    const bool conversion = j < pattern.size() && (pattern[j] == 's' || pattern[j] == 'd' || pattern[j] == 'u');
    // Only the "%" is copied here; the characters after it follow as ordinary text in the next
    // rounds.
    if (!conversion || index >= args.size()) {
      out += c;
      ++i;
      continue;
    }
    out += *(args.begin() + index);
    // Numbered conversions leave the running position alone, so "%2$s %s" takes the second
    // argument and then the first.
    if (!numbered) ++next;
    i = j + 1;
  }
  return out;
}

void start(const std::string& locale_dir) {
  // GTK sets the locale again when it starts; the catalogs need it now.
  // Called once at start, before any thread.
  std::setlocale(LC_ALL, "");  // NOLINT(concurrency-mt-unsafe)
  bindtextdomain(kDomain, locale_dir.c_str());
  // Translations come back as UTF-8 whatever character set the locale names.
  bind_textdomain_codeset(kDomain, "UTF-8");
  textdomain(kDomain);
}

std::string locale_dir_beside(std::string_view exe_path, std::string_view relative) {
  const std::string exe(exe_path);
  g_autofree char* dir = g_path_get_dirname(exe.c_str());
  const std::string rel(relative);
  g_autofree char* joined = g_build_filename(dir, rel.c_str(), nullptr);
  // Resolves the ".." steps, so "/usr/bin" with "../share/locale" becomes "/usr/share/locale".
  g_autofree char* canonical = g_canonicalize_filename(joined, nullptr);
  return canonical;
}

std::string default_locale_dir() {
  g_autofree char* exe = g_file_read_link("/proc/self/exe", nullptr);
  // If the link cannot be read, a path under /usr/bin stands in for the executable.
  return locale_dir_beside(exe ? exe : "/usr/bin/" PANE_GETTEXT_DOMAIN, PANE_LOCALE_RELATIVE);
}

// Scans line by line and decides on the first line that starts with "Language:". "pt_BR.UTF-8" is
// cut at the dot and becomes the tag "pt-BR", whose primary part "pt" is looked up among the
// right-to-left languages.
Language language_of_header(std::string_view header) {
  Language language{"en", false};
  constexpr std::string_view kKey = "Language:";
  std::size_t at = 0;
  while (at < header.size()) {
    std::size_t end = header.find('\n', at);
    if (end == std::string_view::npos) end = header.size();
    std::string_view line = header.substr(at, end - at);
    at = end + 1;
    if (!line.starts_with(kKey)) continue;
    line.remove_prefix(kKey.size());
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.remove_suffix(1);
    // "pt_BR.UTF-8@variant": the language and the territory only.
    line = line.substr(0, line.find_first_of(".@"));
    std::string tag;
    for (const char ch : line) {
      if (ch == '_' || ch == '-') {
        tag += '-';
      } else if (g_ascii_isalnum(ch)) {
        tag += ch;
      } else {
        // One unexpected character discards the whole tag, which leads to the English default
        // below.
        tag.clear();
        break;
      }
    }
    if (tag.empty() || tag.front() == '-' || tag.back() == '-') return language;
    const std::string primary = tag.substr(0, tag.find('-'));
    language.tag = tag;
    for (const auto rtl : kRightToLeft) language.right_to_left = language.right_to_left || primary == rtl;
    return language;
  }
  return language;
}

Language current_language() {
  // The header of the catalog in use is the translation of "".
  const char* header = dgettext(kDomain, "");
  return language_of_header(header && *header ? header : "");
}

std::string isolate(std::string_view text, bool right_to_left) {
  if (!right_to_left) return std::string(text);
  return "\u2068" + std::string(text) + "\u2069";
}

std::string isolate(std::string_view text) { return isolate(text, current_language().right_to_left); }

}  // namespace pane::i18n
