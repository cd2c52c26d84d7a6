// The program's texts in the user's language: the patterns a translation
// fills in, the language a catalog names, and the real catalogs of the
// build tree (share/locale beside the test executable) chosen by gettext
// from the environment as the program chooses them.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <libintl.h>

#include <clocale>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "program/download_name.hpp"
#include "program/failed_load.hpp"
#include "program/find_bar_text.hpp"
#include "program/own_page_texts.hpp"
#include "support/i18n.hpp"

using namespace pane;

namespace {

TEST(I18nFormat, FillsConversionsInOrderOrByNumberAndKeepsWhatItCannotFill) {
  // Values are strings, so the conversion letter does not change the result. With {"3", "12"},
  // `%2$u` takes "12" and `%1$u` takes "3", whatever their order in the pattern. A number outside
  // the list, an unknown letter or a lone percent sign at the end stays as written.
  const struct {
    const char* pattern;
    std::vector<std::string> args;
    const char* expected;
  } rows[] = {
      {"%s can't reach %s", {"A", "b.example"}, "A can't reach b.example"},
      {"%1$u of %2$u", {"3", "12"}, "3 of 12"},
      {"%2$u 件中 %1$u 件目", {"3", "12"}, "12 件中 3 件目"},  // a translation that reorders
      {"Trying again in %d s.", {"4"}, "Trying again in 4 s."},
      {"100%% of %s", {"x"}, "100% of x"},
      {"%s and %s", {"one"}, "one and %s"},  // a translation with more conversions than values
      {"%3$s", {"a", "b"}, "%3$s"},
      {"%0$s %x %", {"a"}, "%0$s %x %"},
      {"%s", {"%s%1$s"}, "%s%1$s"},  // values are never read as patterns
  };
  for (const auto& row : rows) {
    std::string got;
    // The values go in as a braced list, whose length is fixed when compiling, so each count needs
    // its own case. A row with another count would leave `got` empty and fail until a case is
    // added.
    switch (row.args.size()) {
      case 1: got = i18n::format(row.pattern, {row.args[0]}); break;
      case 2: got = i18n::format(row.pattern, {row.args[0], row.args[1]}); break;
    }
    EXPECT_EQ(got, row.expected) << row.pattern;
  }
}

TEST(I18nHeader, NamesTheCatalogsLanguageAndDirection) {
  // The tag is the value with "_" turned into "-" and the codeset and modifier cut off:
  // "ckb_IQ.UTF-8@latin" gives "ckb-IQ". A value that is no tag falls back to "en" as a whole
  // instead of being trimmed to its good part. The field name must match from the start of the
  // line, so `X-Language` does not count.
  const struct {
    const char* header;
    const char* tag;
    bool rtl;
  } rows[] = {
      {"Project-Id-Version: x 1\nLanguage: de\nPlural-Forms: nplurals=2; plural=(n != 1);\n", "de", false},
      {"Language: pt_BR\n", "pt-BR", false},
      {"Language: ar\n", "ar", true},
      {"Language:\tckb_IQ.UTF-8@latin\r\n", "ckb-IQ", true},
      {"Language: he", "he", true},
      {"", "en", false},  // no catalog: the sources' English
      {"Language: \n", "en", false},
      {"Language: de\"><script>\n", "en", false},  // never anything but a tag into a page
      {"X-Language: fr\n", "en", false},
  };
  for (const auto& row : rows) {
    const auto language = i18n::language_of_header(row.header);
    EXPECT_EQ(language.tag, row.tag) << row.header;
    EXPECT_EQ(language.right_to_left, row.rtl) << row.header;
  }
}

TEST(I18nLocaleDir, IsFoundBesideTheExecutable) {
  // The relative path starts from the executable's directory, and the ".." is resolved: /usr/bin
  // and ../share/locale give /usr/share/locale.
  EXPECT_EQ(i18n::locale_dir_beside("/usr/bin/zudedidovavaz", "../share/locale"), "/usr/share/locale");
  EXPECT_EQ(i18n::locale_dir_beside("/opt/z/bin/zudedidovavaz", "../share/locale"), "/opt/z/share/locale");
}

// The real catalogs, with the environment set as a user's session sets it.
class CatalogTest : public ::testing::Test {
 protected:
  // `session` and `saved_` use the same order, so index i means the same variable in all three. A
  // change here must be made in `session` too.
  static constexpr const char* kVariables[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};

  void SetUp() override {
    for (const char* name : kVariables) {
      const char* value = std::getenv(name);
      // Copied into a string, because a later `setenv` may invalidate the pointer from `getenv`.
      // An unset variable is kept apart from an empty one, so that it can be unset again.
      saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
    }
    i18n::start(i18n::default_locale_dir());
  }

  void TearDown() override {
    // The environment and the locale belong to the whole process, so tests that run later would
    // otherwise inherit the last language chosen here.
    for (std::size_t i = 0; i < saved_.size(); ++i) {
      if (saved_[i]) {
        setenv(kVariables[i], saved_[i]->c_str(), 1);
      } else {
        unsetenv(kVariables[i]);
      }
    }
    // "C" is the locale a program starts in before it calls `setlocale`.
    std::setlocale(LC_ALL, "C");
    // Makes gettext forget the translations it has found, as in `session`.
    textdomain(textdomain(nullptr));
  }

  // Sets exactly these variables (nullptr: unset) and the locale from them,
  // as the program does at start.
  static void session(const char* language, const char* lc_all, const char* lc_messages, const char* lang) {
    const char* values[] = {language, lc_all, lc_messages, lang};
    for (std::size_t i = 0; i < 4; ++i) {
      // Variables not given are removed, so nothing from the session that runs the tests can
      // affect the choice.
      if (values[i]) {
        setenv(kVariables[i], values[i], 1);
      } else {
        unsetenv(kVariables[i]);
      }
    }
    // The empty name makes `setlocale` read the variables just set, so it has to follow the loop.
    // If the locale they name is not installed, it returns null and the locale in force stays as
    // it was.
    std::setlocale(LC_ALL, "");
    // gettext keeps the translations it found until told that the
    // environment changed, by naming the same domain again.
    textdomain(textdomain(nullptr));
  }

  // A user who reads `language`, in a locale every system has.
  static void reads(const char* language) { session(language, "en_US.UTF-8", nullptr, nullptr); }

  // One entry for each of `kVariables`, in that order. Each test gets a new fixture, so the list
  // starts empty.
  std::vector<std::optional<std::string>> saved_;
};

TEST_F(CatalogTest, TheLanguageComesFromTheEnvironmentAsGettextReadsIt) {
  // Stops the test with a hint when a locale is not installed; otherwise the rows would fail as if
  // the translations were wrong.
  ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "no de_DE.UTF-8 locale (scripts/install-deps.sh test)";
  ASSERT_NE(std::setlocale(LC_ALL, "en_US.UTF-8"), nullptr) << "no en_US.UTF-8 locale (scripts/install-deps.sh test)";
  // The rows follow gettext's order: LANGUAGE first, then LC_ALL, LC_MESSAGES and LANG. LANGUAGE
  // may be a list, and the first entry with a catalog wins: "sv:fr" gives French, as there is no
  // Swedish catalog. A language without a catalog ends in the sources' English.
  const struct {
    const char* name;
    const char* language;
    const char* lc_all;
    const char* lc_messages;
    const char* lang;
    const char* tag;
    const char* quit;
  } rows[] = {
      {"LANGUAGE", "de", "en_US.UTF-8", nullptr, nullptr, "de", "Beenden"},
      {"LANGUAGE list, first missing", "sv:fr", "en_US.UTF-8", nullptr, nullptr, "fr", "Quitter"},
      {"LANGUAGE with territory", "pt_BR", "en_US.UTF-8", nullptr, nullptr, "pt-BR", "Sair"},
      {"LANGUAGE over LANG", "ja", nullptr, nullptr, "de_DE.UTF-8", "ja", "終了"},
      {"LC_ALL", nullptr, "de_DE.UTF-8", nullptr, "C.UTF-8", "de", "Beenden"},
      {"LC_ALL over LANG", nullptr, "C.UTF-8", nullptr, "de_DE.UTF-8", "en", "Quit"},
      {"LC_MESSAGES", nullptr, nullptr, "de_DE.UTF-8", "C.UTF-8", "de", "Beenden"},
      {"LANG", nullptr, nullptr, nullptr, "de_DE.UTF-8", "de", "Beenden"},
      {"missing language", "sv", "en_US.UTF-8", nullptr, nullptr, "en", "Quit"},
      {"missing locale", nullptr, nullptr, nullptr, "sv_SE.UTF-8", "en", "Quit"},
      // gettext reads no LANGUAGE in the C locale: an English session stays English.
      {"C locale", "de", "C", nullptr, nullptr, "en", "Quit"},
      {"nothing set", nullptr, nullptr, nullptr, nullptr, "en", "Quit"},
  };
  for (const auto& row : rows) {
    session(row.language, row.lc_all, row.lc_messages, row.lang);
    // The tag and a real message are checked together, so a language that is recognised but whose
    // texts are not found fails too.
    EXPECT_EQ(i18n::current_language().tag, row.tag) << row.name;
    EXPECT_STREQ(i18n::tr("Quit"), row.quit) << row.name;
  }
}

TEST_F(CatalogTest, TheCountdownAndTheMatchCountTakeTheFormOfTheirNumber) {
  // The countdown is a list of patterns indexed by the seconds left, so `%d` is still unfilled in
  // the expected texts. The Arabic form depends on the last two digits: 103 takes the form of 3 to
  // 10, 11 has another, and 100, which ends in 00, has a third.
  const struct {
    const char* language;
    unsigned seconds;
    const char* countdown;
  } rows[] = {
      {"de", 1, "Neuer Versuch in %d Sekunde."},
      {"de", 2, "Neuer Versuch in %d Sekunden."},
      {"fr", 0, "Nouvelle tentative dans %d seconde."},  // French counts 0 with 1
      {"fr", 2, "Nouvelle tentative dans %d secondes."},
      {"ar", 1, "ستُعاد المحاولة بعد ثانية واحدة."},  // one and two say their number in the word
      {"ar", 2, "ستُعاد المحاولة بعد ثانيتين."},
      {"ar", 3, "ستُعاد المحاولة بعد %d ثوانٍ."},
      {"ar", 10, "ستُعاد المحاولة بعد %d ثوانٍ."},
      {"ar", 11, "ستُعاد المحاولة بعد %d ثانيةً."},
      {"ar", 103, "ستُعاد المحاولة بعد %d ثوانٍ."},
      {"ar", 100, "ستُعاد المحاولة بعد %d ثانية."},
      {"ja", 1, "%d 秒後に再試行します。"},
      {"en", 1, "Trying again in %d s."},
  };
  for (const auto& row : rows) {
    reads(row.language);
    // The texts are fetched again for each row, because the language has just changed.
    EXPECT_EQ(own_page_texts::texts()["countdown"][row.seconds], row.countdown) << row.language << " " << row.seconds;
  }

  reads("es");
  // The same call in three languages: Spanish and English put the current match first, Japanese
  // the total. With no matches a sentence replaces the numbers.
  EXPECT_EQ(find_bar_text::status(3, 12, true), "3 de 12");
  EXPECT_EQ(find_bar_text::status(0, 0, true), "No hay coincidencias");
  reads("ja");
  EXPECT_EQ(find_bar_text::status(3, 12, true), "12 件中 3 件目");
  reads("en");
  EXPECT_EQ(find_bar_text::status(3, 12, true), "3 of 12");
  EXPECT_EQ(find_bar_text::status(1, 1, true), "1 of 1");
}

TEST_F(CatalogTest, AHostInARightToLeftSentenceIsIsolatedAndEnglishIsAsWritten) {
  reads("ar");
  // U+2068 and U+2069 isolate the host, so that its Latin letters and dots keep their own order
  // inside right-to-left text.
  EXPECT_EQ(failed_load::reason_text(failed_load::Reason::Refused, "docs.example.org"),
            "لم يقبل \u2068docs.example.org\u2069 الاتصال.");
  // The third argument is the proxy's address, which is isolated together with its port. The host
  // is empty here.
  EXPECT_EQ(failed_load::reason_text(failed_load::Reason::ProxyUnreachable, {}, "127.0.0.1:3128"),
            "تعذّر الوصول إلى الخادم الوسيط \u2068127.0.0.1:3128\u2069. تحقّق من إعدادات الوسيط في هذا الحاسوب.");
  EXPECT_EQ(own_page_texts::texts()["dir"], "rtl");
  EXPECT_EQ(own_page_texts::texts()["lang"], "ar");

  reads("de");
  // A left-to-right sentence gets no isolating marks, so the text can be compared as plain
  // characters.
  EXPECT_EQ(failed_load::reason_text(failed_load::Reason::Refused, "docs.example.org"),
            "docs.example.org hat die Verbindung nicht angenommen.");
  // Flags joined with "|" have no order of their own. `certificate_text` sets the order, and the
  // wrong name comes before the expiry.
  EXPECT_EQ(
      failed_load::certificate_text(G_TLS_CERTIFICATE_EXPIRED | G_TLS_CERTIFICATE_BAD_IDENTITY, "h.example"),
      "Das Zertifikat von h.example ist ungültig: es wurde für einen anderen Namen ausgestellt; es ist abgelaufen.");
  EXPECT_EQ(own_page_texts::texts()["dir"], "ltr");

  // There is no Swedish catalog, so the sources' English appears, without marks, and the page's
  // language is given as "en", not "sv".
  reads("sv");
  EXPECT_EQ(failed_load::reason_text(failed_load::Reason::Refused, "docs.example.org"),
            "docs.example.org did not accept the connection.");
  // Without a host the sentence speaks of "the service's certificate" instead of leaving a gap.
  EXPECT_EQ(failed_load::certificate_text(G_TLS_CERTIFICATE_EXPIRED | G_TLS_CERTIFICATE_BAD_IDENTITY),
            "The service's certificate is not valid: it was issued for another name; it has expired.");
  EXPECT_EQ(own_page_texts::texts()["lang"], "en");
}

// The pseudo-translation that the build makes from the sources' texts as
// they are now: a text that reaches the user without being marked for the
// catalog comes out bare.
TEST_F(CatalogTest, EveryNativeTextComesFromTheCatalog) {
  reads("en@pseudo");
  // Without this catalog every check below would fail for the same reason, so the test stops here
  // and names the cause.
  ASSERT_STREQ(i18n::tr("Quit"), "[[Quit]]") << "no pseudo-translation in the build tree";
  // The size must be above 4 because "[[]]" has both ends but no text between them. Only the ends
  // are looked at, so a text joined from several wrapped pieces passes too.
  const auto wrapped = [](const std::string& text) {
    return text.starts_with("[[") && text.ends_with("]]") && text.size() > 4;
  };
  // Kept in a named object because the loops walk through references into it; a temporary could be
  // gone before the first step.
  const Json texts = own_page_texts::texts();
  for (const auto& [key, value] : texts["texts"].items()) EXPECT_TRUE(wrapped(value)) << key << ": " << value;
  for (const auto& value : texts["countdown"]) EXPECT_TRUE(wrapped(value)) << value;
  for (const char* text :
       {find_bar_text::entry_name(), find_bar_text::previous(), find_bar_text::next(), find_bar_text::close()}) {
    EXPECT_TRUE(wrapped(text)) << text;
  }
  EXPECT_TRUE(wrapped(download_notice(true)));
  EXPECT_TRUE(wrapped(download_notice(false)));
  EXPECT_TRUE(wrapped(find_bar_text::status(0, 0, true)));
  EXPECT_TRUE(wrapped(find_bar_text::status(2, 5, true)));
  using failed_load::Reason;
  // Ten reasons, each with and without a host and a proxy, make 40 texts. The list is written by
  // hand, so a new reason must be added here to be covered.
  for (const Reason reason :
       {Reason::NoNetwork, Reason::NameNotResolved, Reason::Refused, Reason::Reset, Reason::TimedOut,
        Reason::Certificate, Reason::ProxyUnreachable, Reason::ProxyFailed, Reason::ErrorAnswer, Reason::Other}) {
    for (const char* host : {"", "h.example"}) {
      for (const char* proxy : {"", "p.example:3128"}) {
        const std::string text = failed_load::reason_text(reason, host, proxy);
        EXPECT_TRUE(wrapped(text)) << text;
      }
    }
  }
  // Sets the seven lowest flag bits at once, so that many problems are joined into one text.
  EXPECT_TRUE(wrapped(failed_load::certificate_text(0x7f, "h.example")));
  const std::string problems = failed_load::certificate_text(G_TLS_CERTIFICATE_EXPIRED | G_TLS_CERTIFICATE_REVOKED);
  // The separator has brackets of its own, which shows that it too comes from the catalog and a
  // translation can change it. The search is for the joined part only, since the sentence around
  // it is wrapped as well.
  EXPECT_NE(problems.find("[[it has expired]][[; ]][[it has been revoked]]"), std::string::npos) << problems;
}

}  // namespace
