// Who may use the camera, the microphone and the screen: the answers the
// user gave, per site (an origin) and per kind, and what a new request of a
// page gets from them.
//
// A grant of the camera or the microphone is kept in a file of the data
// directory, so the same site is not asked again after a restart. A denial
// holds only while the program runs: the window has no settings page where a
// mistaken one could be undone. The screen is never remembered: a page shows
// what is on it, so the user is asked each time.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "support/result.hpp"

namespace pane::program {

enum class CaptureKind { Camera, Microphone, Screen };

// What one request asks for: a page asks for the screen alone, or for the
// camera, the microphone or both.
struct CaptureKinds {
  bool camera = false;
  bool microphone = false;
  bool screen = false;

  bool has(CaptureKind kind) const;
  bool empty() const { return !camera && !microphone && !screen; }
  friend bool operator==(const CaptureKinds&, const CaptureKinds&) = default;
};

// The kind's name in the permissions file: "camera", "microphone", "screen".
std::string_view capture_kind_name(CaptureKind kind);

enum class CaptureAnswer { Allow, Deny, Ask };

// The origin ("https://meet.example.com", "http://host:8080") a document at
// `url` is judged by; none for an address without a host (about:blank,
// data:).
std::optional<std::string> capture_origin(std::string_view url);

class CapturePermissions {
 public:
  // Reads the text of a permissions file; any fault in it is an error, and
  // the caller starts with nothing remembered.
  static Result<CapturePermissions> parse(std::string_view text);
  // The file's text: the grants, sites in order, kinds in order.
  std::string text() const;

  // What a request of `origin` for `kinds` gets without a question. The
  // program's own pages never capture, a kind denied this run is denied,
  // and only what was granted in full passes; the rest is asked.
  CaptureAnswer decide(std::string_view origin, CaptureKinds kinds, bool own_page) const;

  // The user's answer to a question. A grant of the screen is not kept.
  void grant(const std::string& origin, CaptureKinds kinds);
  void deny(const std::string& origin, CaptureKinds kinds);

  // The kinds `origin` holds (tests, and what the file would keep).
  std::set<CaptureKind> granted(std::string_view origin) const;

 private:
  std::map<std::string, std::set<CaptureKind>, std::less<>> granted_;
  std::map<std::string, std::set<CaptureKind>, std::less<>> denied_;
};

// The permissions kept at `path`: nothing remembered when there is no file
// yet, an error when it cannot be read or is not a permissions file.
Result<CapturePermissions> read_capture_permissions(const std::string& path);

// Writes `permissions` to `path` whole or not at all: a temporary file
// beside it, flushed to the disk, then renamed over it, so a crash or a full
// disk leaves the old file or the new one, never a part.
Result<void> write_capture_permissions(const std::string& path, const CapturePermissions& permissions);

}  // namespace pane::program
