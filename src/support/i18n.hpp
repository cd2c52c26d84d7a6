// The program's own texts in the user's language, through gettext: the
// catalogs are found beside the executable (bindir/../share/locale, so the
// build tree's share/locale for a build), and gettext picks the language
// from LANGUAGE, LC_ALL, LC_MESSAGES and LANG, falling back to the English
// of the sources. po/ holds the catalogs; xgettext finds the texts by the
// names below (tr, ntr, ctr, noop: see po/CMakeLists.txt).
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace pane::i18n {

// Marks a text for the catalog where it is written (a table entry) and
// leaves its translation to tr() where it is shown.
constexpr const char* noop(const char* text) { return text; }

// The translation of `msgid`, or `msgid` itself.
const char* tr(const char* msgid);
// The form of `msgid`/`plural` for the number `n`, as the language counts.
const char* ntr(const char* msgid, const char* plural, unsigned long n);
// The translation of `msgid` in `context`, for a text that a translator
// must see apart from the same words elsewhere.
const char* ctr(const char* context, const char* msgid);

// `pattern` with its conversions (%s, %d, %u, and the numbered forms
// %1$s, %2$u, ... that a translation may use to reorder them) replaced by
// `args` in order, "%%" by "%". A conversion without an argument is kept
// as written, so a faulty translation shows its pattern, never memory.
std::string format(std::string_view pattern, std::initializer_list<std::string_view> args);

// Sets the locale from the environment and binds the program's catalogs
// in `locale_dir`. Once, at start, before any thread.
void start(const std::string& locale_dir);

// The catalog folder of an executable at `exe_path` whose bindir reaches
// the locale folder through `relative` ("../share/locale").
std::string locale_dir_beside(std::string_view exe_path, std::string_view relative);

// The catalog folder of the running executable (locale_dir_beside with the
// path of /proc/self/exe and the install layout's relative path).
std::string default_locale_dir();

struct Language {
  std::string tag;  // BCP 47: "de", "pt-BR"; "en" for the sources' English
  bool right_to_left = false;
};

// The language of a catalog from its header ("Language: pt_BR" and the
// rest of the PO header); English for an empty or unnamed one.
Language language_of_header(std::string_view header);

// The language of the catalog that gettext uses now.
Language current_language();

// `text` as an isolate (U+2068 ... U+2069) when `right_to_left`, so that an
// address or host name keeps its order inside a right-to-left sentence;
// unchanged otherwise.
std::string isolate(std::string_view text, bool right_to_left);

// isolate() for the current language.
std::string isolate(std::string_view text);

}  // namespace pane::i18n
