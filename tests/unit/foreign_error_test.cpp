// Foreign errors (an errno value, a GError) become this program's own in
// one place each, with the place where they were met.
#include <gtest/gtest.h>

#include <cerrno>

#include "support/foreign_error.hpp"

namespace pane {
namespace {

TEST(ForeignError, ErrnoValues) {
  const Error os = errno_error(ENOENT);
  EXPECT_EQ(os.message, R"(Os { code: 2, message: "No such file or directory" })");
  EXPECT_EQ(os.where.line(), __LINE__ - 2u) << "the place is the caller's";
  EXPECT_EQ(errno_error(ENOTDIR, "/a/b").message, R"(Io { path: "/a/b", code: 20, message: "Not a directory" })");
  EXPECT_EQ(errno_message(EACCES), "Permission denied");
}

TEST(ForeignError, GErrors) {
  g_autoptr(GError) error = g_error_new_literal(g_quark_from_static_string("pane-test"), 1, "it \"broke\"");
  const struct {
    const GError* error;
    const char* variant;
    const char* text;
  } rows[] = {
      {error, "", "it \"broke\""},
      {error, "UrlParse", R"(UrlParse("it "broke""))"},
      {nullptr, "", "fallback"},
      {nullptr, "Regex", R"(Regex("fallback"))"},
  };
  for (const auto& row : rows) {
    const Error made = gerror_error(row.error, "fallback", row.variant);
    EXPECT_EQ(made.message, row.text);
    EXPECT_EQ(made.kind, ErrorKind::Other);
  }
  const Error toolkit = gerror_error(nullptr, "registration failed", {}, ErrorKind::Toolkit);
  EXPECT_EQ(toolkit.kind, ErrorKind::Toolkit);
  EXPECT_EQ(toolkit.where.line(), __LINE__ - 2u);
  EXPECT_EQ(gerror_message(error, "fallback"), "it \"broke\"");
}

}  // namespace
}  // namespace pane
