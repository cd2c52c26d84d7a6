/*
 * Decides whether a site may use the camera, microphone or screen, from answers kept per origin,
 * and stores the grants as JSON. capture_origin turns an address into the form of key that decide,
 * grant and deny look up, so a raw URL would not match. Grants go to disk through text and
 * write_capture_permissions and come back through read_capture_permissions and parse. Denials stay
 * in the object: text leaves them out, so permissions read from a file start with none.
 */
#include "program/capture_permissions.hpp"

#include <glib.h>

#include <array>
#include <cerrno>

#include "config/origin.hpp"
#include "config/url.hpp"
#include "support/foreign_error.hpp"
#include "support/json.hpp"
#include "support/json_reader.hpp"

namespace pane::program {

namespace {

// parse accepts this number alone, so raising it makes files written before it unreadable.
constexpr int kFileVersion = 1;

// The kinds the file may hold: the screen is asked every time.
constexpr std::array kKeptKinds{CaptureKind::Camera, CaptureKind::Microphone};

std::optional<CaptureKind> kept_kind_named(std::string_view name) {
  for (const CaptureKind kind : kKeptKinds) {
    if (capture_kind_name(kind) == name) return kind;
  }
  return std::nullopt;
}

std::set<CaptureKind> kinds_of(CaptureKinds kinds) {
  std::set<CaptureKind> out;
  for (const CaptureKind kind : {CaptureKind::Camera, CaptureKind::Microphone, CaptureKind::Screen}) {
    if (kinds.has(kind)) out.insert(kind);
  }
  return out;
}

// One shared kind is enough: with the camera in the table, a request for camera and microphone
// matches.
bool holds_any(const std::map<std::string, std::set<CaptureKind>, std::less<>>& table, std::string_view origin,
               CaptureKinds kinds) {
  const auto it = table.find(origin);
  if (it == table.end()) return false;
  for (const CaptureKind kind : it->second) {
    if (kinds.has(kind)) return true;
  }
  return false;
}

Error format_error(const std::string& what) { return Error::of("not a capture permissions file: " + what); }

}  // namespace

bool CaptureKinds::has(CaptureKind kind) const {
  switch (kind) {
    case CaptureKind::Camera: return camera;
    case CaptureKind::Microphone: return microphone;
    case CaptureKind::Screen: return screen;
  }
  return false;
}

// These names are also the file's spelling, written by text and matched by kept_kind_named;
// renaming one makes parse refuse files that hold the old name.
std::string_view capture_kind_name(CaptureKind kind) {
  switch (kind) {
    case CaptureKind::Camera: return "camera";
    case CaptureKind::Microphone: return "microphone";
    case CaptureKind::Screen: return "screen";
  }
  return {};
}

std::optional<std::string> capture_origin(std::string_view url) {
  auto parsed = Url::parse(url);
  if (!parsed || parsed->host().empty()) return std::nullopt;
  std::string origin = parsed->scheme() + "://";
  const std::string& host = parsed->host();
  // The parsed host has no brackets around an IPv6 address; without them its colons would run into
  // the one before the port.
  origin += host.find(':') == std::string::npos ? host : "[" + host + "]";
  const auto port = parsed->port_or_known_default();
  const bool known = (parsed->scheme() == "http" && port == 80) || (parsed->scheme() == "https" && port == 443);
  // A default port is dropped so that both spellings share one key: 443 on https disappears, while
  // 8080 stays as ":8080".
  if (port && !known) origin += ":" + std::to_string(*port);
  return origin;
}

Result<CapturePermissions> CapturePermissions::parse(std::string_view text) {
  PANE_TRY_VALUE(Json json, parse_json(text));
  if (!json.is_object()) return format_error("the text is not an object");
  const auto version = json.find("version");
  if (version == json.end() || !version->is_number_integer() || *version != kFileVersion) {
    return format_error("no version 1");
  }
  const auto sites = json.find("sites");
  if (sites == json.end() || !sites->is_object()) return format_error("no table of sites");
  CapturePermissions permissions;
  for (const auto& [origin, kinds] : sites->items()) {
    if (!kinds.is_array()) return format_error("the kinds of " + origin + " are not a list");
    for (const Json& name : kinds) {
      const auto kind = name.is_string() ? kept_kind_named(name.get<std::string>()) : std::nullopt;
      // One unknown name, "screen" included, fails the whole file instead of being skipped.
      if (!kind) return format_error("unknown kind " + to_json(name) + " for " + origin);
      permissions.granted_[origin].insert(*kind);
    }
  }
  return permissions;
}

std::string CapturePermissions::text() const {
  Json sites = Json::object();
  for (const auto& [origin, kinds] : granted_) {
    Json names = Json::array();
    for (const CaptureKind kind : kinds) names.push_back(capture_kind_name(kind));
    sites[origin] = std::move(names);
  }
  const Json file = {{"version", kFileVersion}, {"sites", std::move(sites)}};
  // Without the replace handler, dump would throw on an origin that is not valid UTF-8.
  return file.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

// Denials are looked up before grants, and one denied kind refuses the whole request. Allow needs
// every requested kind granted: with only the camera kept, camera plus microphone gives Ask, and
// so does a request that includes the screen once it passes the refusals.
CaptureAnswer CapturePermissions::decide(std::string_view origin, CaptureKinds kinds, bool own_page) const {
  if (own_page || origin.empty() || kinds.empty()) return CaptureAnswer::Deny;
  if (holds_any(denied_, origin, kinds)) return CaptureAnswer::Deny;
  if (kinds.screen) return CaptureAnswer::Ask;
  const auto it = granted_.find(origin);
  if (it == granted_.end()) return CaptureAnswer::Ask;
  for (const CaptureKind kind : kinds_of(kinds)) {
    if (!it->second.contains(kind)) return CaptureAnswer::Ask;
  }
  return CaptureAnswer::Allow;
}

void CapturePermissions::grant(const std::string& origin, CaptureKinds kinds) {
  kinds.screen = false;
  // Returning first matters because granted_[origin] would create an empty entry, which text would
  // write out as a site without kinds.
  if (kinds.empty()) return;
  auto& kept = granted_[origin];
  for (const CaptureKind kind : kinds_of(kinds)) kept.insert(kind);
}

void CapturePermissions::deny(const std::string& origin, CaptureKinds kinds) {
  // The screen is asked every time, a denial of it included.
  kinds.screen = false;
  if (kinds.empty()) return;
  auto& kept = denied_[origin];
  for (const CaptureKind kind : kinds_of(kinds)) kept.insert(kind);
}

std::set<CaptureKind> CapturePermissions::granted(std::string_view origin) const {
  const auto it = granted_.find(origin);
  return it == granted_.end() ? std::set<CaptureKind>{} : it->second;
}

Result<CapturePermissions> read_capture_permissions(const std::string& path) {
  g_autofree char* contents = nullptr;
  gsize length = 0;
  g_autoptr(GError) error = nullptr;
  if (!g_file_get_contents(path.c_str(), &contents, &length, &error)) {
    // A missing file means nothing was kept yet and gives empty permissions; other read errors are
    // reported, so the caller can tell the two apart.
    if (g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_NOENT)) return CapturePermissions{};
    return gerror_error(error, "cannot read " + path);
  }
  return CapturePermissions::parse(std::string_view(contents, length));
}

Result<void> write_capture_permissions(const std::string& path, const CapturePermissions& permissions) {
  const std::string text = permissions.text();
  g_autoptr(GError) error = nullptr;
  // GLib writes a temporary file beside it, syncs it and renames it over
  // the old one.
  const auto flags = static_cast<GFileSetContentsFlags>(G_FILE_SET_CONTENTS_CONSISTENT | G_FILE_SET_CONTENTS_DURABLE);
  if (!g_file_set_contents_full(path.c_str(), text.data(), static_cast<gssize>(text.size()), flags, 0600, &error)) {
    return gerror_error(error, "cannot write " + path);
  }
  return {};
}

}  // namespace pane::program
