// The camera, microphone and screen answers per site: what a request gets,
// what is kept across a restart, and the permissions file.
#include "program/capture_permissions.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace pane::program {
namespace {

// Exercises the store of capture answers in memory, as text and as a file. Answers go in through
// grant and deny under a site's origin, and decide combines them with the kinds asked for. Text
// and parse stand in for a restart, which camera and microphone grants survive while denials and
// screen answers do not. The file tests then check that a write replaces the file whole or leaves
// it alone, and that a damaged file is told apart from one that does not exist.
constexpr CaptureKinds kCamera{.camera = true};
constexpr CaptureKinds kMicrophone{.microphone = true};
constexpr CaptureKinds kBoth{.camera = true, .microphone = true};
constexpr CaptureKinds kScreen{.screen = true};

// Written just as capture_origin gives them, lower case and without a trailing slash, because the
// tests hand them to the store directly.
constexpr const char* kMeet = "https://meet.example.com";
constexpr const char* kOther = "https://other.example.org";

// A fresh directory for one test, removed with its contents when the object goes out of scope,
// also when an ASSERT leaves the test early.
class TempDir {
 public:
  TempDir() {
    // mkdtemp replaces the six X's in place, so it needs a writable buffer and not a literal.
    std::string pattern = (std::filesystem::temp_directory_path() / "pane-capture-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  // A copy would remove the directory while the other object still uses it.
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  // Only joins the path; nothing is created, so a test can ask for a file that does not exist.
  std::string file(const char* name) const { return (path_ / name).string(); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The answers a request gets after the user answered the questions in
// `answers`, then after a restart (the file read again).
TEST(CapturePermissions, AnAnswerHoldsForItsSiteAndKindAndOnlyAGrantOutlivesTheRun) {
  enum class Given { Allow, Deny };
  struct Case {
    const char* what;
    CaptureKinds asked;
    Given given;
    // What the site asks for after the answer was given; it may be fewer, more or other kinds than
    // in `asked`.
    CaptureKinds later;
    CaptureAnswer now;
    CaptureAnswer after_restart;
  };
  // A request for several kinds is allowed only if each is granted, but one denied kind is enough
  // to deny it. With only the camera answered, asking for both gives Ask after a grant and Deny
  // after a denial.
  const Case cases[] = {
      {"camera granted", kCamera, Given::Allow, kCamera, CaptureAnswer::Allow, CaptureAnswer::Allow},
      {"camera and microphone granted", kBoth, Given::Allow, kMicrophone, CaptureAnswer::Allow, CaptureAnswer::Allow},
      {"camera granted, both asked", kCamera, Given::Allow, kBoth, CaptureAnswer::Ask, CaptureAnswer::Ask},
      {"microphone granted, camera asked", kMicrophone, Given::Allow, kCamera, CaptureAnswer::Ask, CaptureAnswer::Ask},
      {"camera denied until the end", kCamera, Given::Deny, kCamera, CaptureAnswer::Deny, CaptureAnswer::Ask},
      {"camera denied, both asked", kCamera, Given::Deny, kBoth, CaptureAnswer::Deny, CaptureAnswer::Ask},
      {"camera denied, microphone asked", kCamera, Given::Deny, kMicrophone, CaptureAnswer::Ask, CaptureAnswer::Ask},
      {"screen granted, asked again", kScreen, Given::Allow, kScreen, CaptureAnswer::Ask, CaptureAnswer::Ask},
      {"screen denied, asked again", kScreen, Given::Deny, kScreen, CaptureAnswer::Ask, CaptureAnswer::Ask},
  };
  for (const Case& c : cases) {
    // A new store for each case, so no answer carries over into the next.
    CapturePermissions permissions;
    EXPECT_EQ(permissions.decide(kMeet, c.asked, false), CaptureAnswer::Ask) << c.what;
    if (c.given == Given::Allow) {
      permissions.grant(kMeet, c.asked);
    } else {
      permissions.deny(kMeet, c.asked);
    }
    EXPECT_EQ(permissions.decide(kMeet, c.later, false), c.now) << c.what;
    // Another site is asked for itself.
    EXPECT_EQ(permissions.decide(kOther, c.later, false), CaptureAnswer::Ask) << c.what;
    // The program's own pages never capture, whatever was answered.
    EXPECT_EQ(permissions.decide(kMeet, c.later, true), CaptureAnswer::Deny) << c.what;

    // The restart is played without a file: only what text() writes can reach the new store.
    const auto restarted = CapturePermissions::parse(permissions.text());
    // ASSERT, because the next line dereferences the result.
    ASSERT_TRUE(restarted) << c.what << ": " << restarted.error().message;
    EXPECT_EQ(restarted->decide(kMeet, c.later, false), c.after_restart) << c.what;
  }
}

// The origin keeps scheme, host and any port that is not the scheme's default, so ":443" goes from
// an https URL and ":8443" stays. URLs without a host give no origin.
TEST(CapturePermissions, SitesAreOriginsWithTheirPort) {
  struct Case {
    const char* url;
    std::optional<std::string> origin;
  };
  const Case cases[] = {
      {"https://Meet.Example.com/room/1?x=2#y", "https://meet.example.com"},
      {"https://meet.example.com:443/", "https://meet.example.com"},
      {"https://meet.example.com:8443/", "https://meet.example.com:8443"},
      {"http://meet.example.com/", "http://meet.example.com"},
      {"http://127.0.0.1:8080/a", "http://127.0.0.1:8080"},
      {"http://[::1]:8080/a", "http://[::1]:8080"},
      {"about:blank", std::nullopt},
      {"data:text/html,hi", std::nullopt},
      {"not a url", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(capture_origin(c.url), c.origin) << c.url;
}

// The other site is granted first, yet the expected text lists meet.example.com before it: the
// order does not follow the calls. The screen grant and the denial leave no trace, not even an
// empty list for their sites.
TEST(CapturePermissions, TheFileKeepsGrantsPerSiteInAFixedForm) {
  CapturePermissions permissions;
  permissions.grant(kOther, kMicrophone);
  permissions.grant(kMeet, kBoth);
  permissions.grant("https://screen.example", kScreen);
  permissions.deny("https://denied.example", kCamera);
  EXPECT_EQ(permissions.text(),
            "{\n"
            "  \"version\": 1,\n"
            "  \"sites\": {\n"
            "    \"https://meet.example.com\": [\n"
            "      \"camera\",\n"
            "      \"microphone\"\n"
            "    ],\n"
            "    \"https://other.example.org\": [\n"
            "      \"microphone\"\n"
            "    ]\n"
            "  }\n"
            "}\n");
}

// One bad part refuses the whole text: an unknown kind or a version of the wrong type is not
// skipped over to keep the rest.
TEST(CapturePermissions, AFileThatIsNotAPermissionsFileIsAnError) {
  const char* const texts[] = {
      "",
      "{\"version\": 1, \"sites\": {\"https://a.example\": [\"camera\"]",  // cut short
      "[]",
      "{\"sites\": {}}",
      "{\"version\": 2, \"sites\": {}}",
      "{\"version\": \"1\", \"sites\": {}}",
      "{\"version\": 1}",
      "{\"version\": 1, \"sites\": []}",
      "{\"version\": 1, \"sites\": {\"https://a.example\": \"camera\"}}",
      "{\"version\": 1, \"sites\": {\"https://a.example\": [\"speaker\"]}}",
      // The screen is asked every time: a file that claims it is not ours.
      "{\"version\": 1, \"sites\": {\"https://a.example\": [\"screen\"]}}",
      "{\"version\": 1, \"sites\": {\"https://a.example\": [1]}}",
  };
  for (const char* text : texts) EXPECT_FALSE(CapturePermissions::parse(text)) << text;
}

TEST(CapturePermissions, TheFileIsWrittenWholeAndReadBack) {
  TempDir dir;
  const std::string path = dir.file("capture-permissions.json");
  // No file yet: nothing remembered, nothing wrong.
  auto none = read_capture_permissions(path);
  ASSERT_TRUE(none) << none.error().message;
  EXPECT_EQ(none->decide(kMeet, kCamera, false), CaptureAnswer::Ask);

  CapturePermissions permissions;
  permissions.grant(kMeet, kCamera);
  ASSERT_TRUE(write_capture_permissions(path, permissions));
  // The second write meets an existing file, so this covers replacing as well as creating.
  permissions.grant(kOther, kBoth);
  ASSERT_TRUE(write_capture_permissions(path, permissions));
  auto read = read_capture_permissions(path);
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(read->text(), permissions.text());
  EXPECT_EQ(read->decide(kOther, kBoth, false), CaptureAnswer::Allow);
  // Only the file itself is left: no temporary file beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
  // The user's sites are theirs alone.
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // The mask drops the file type bits from st_mode; 0600 leaves reading and writing to the owner
  // alone.
  EXPECT_EQ(st.st_mode & 0777, 0600U);
}

TEST(CapturePermissions, AFailedWriteLeavesTheOldFile) {
  TempDir dir;
  const std::string path = dir.file("capture-permissions.json");
  CapturePermissions first;
  first.grant(kMeet, kCamera);
  ASSERT_TRUE(write_capture_permissions(path, first));
  // A folder where the file would go cannot take a new file (as a full disk
  // cannot), and the old one stays as it was.
  const std::string in_missing = dir.file("missing/capture-permissions.json");
  // The missing folder is not created on the way; the write just fails.
  EXPECT_FALSE(write_capture_permissions(in_missing, first));
  // Root is not held back by permission bits, so the write below would succeed and the check would
  // mean nothing.
  if (geteuid() != 0) {
    // Without write permission on the folder no new file can be made in it, though the old file
    // itself stays writable. Overwriting that file in place would therefore succeed here and lose
    // the first grants.
    ASSERT_EQ(chmod(dir.path().c_str(), 0500), 0);
    CapturePermissions second;
    second.grant(kOther, kBoth);
    EXPECT_FALSE(write_capture_permissions(path, second));
    // Needed before TempDir is destroyed: remove_all could not empty the folder and would throw
    // out of the destructor, ending the program. The check above is an EXPECT, so a failure there
    // still reaches this line.
    chmod(dir.path().c_str(), 0700);
  }
  auto read = read_capture_permissions(path);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->text(), first.text());
}

TEST(CapturePermissions, AnUnreadableFileIsAnErrorNotAnEmptyStore) {
  TempDir dir;
  const std::string path = dir.file("capture-permissions.json");
  // The temporary stream closes at the end of the statement, so the cut text is in the file before
  // it is read.
  std::ofstream(path) << "{\"version\": 1, \"sites\": {\"https://meet.exa";
  // Unlike a missing file, this may not read as an empty store: writing that store back would wipe
  // the grants the file held.
  EXPECT_FALSE(read_capture_permissions(path));
  // A folder in the file's place cannot be read either.
  std::filesystem::create_directory(dir.file("folder"));
  // On Linux a folder can be opened for reading and fails only at the read itself, so a successful
  // open proves nothing.
  EXPECT_FALSE(read_capture_permissions(dir.file("folder")));
}

}  // namespace
}  // namespace pane::program
