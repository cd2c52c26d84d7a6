#include "window/permission_requests.hpp"

#include <utility>

#include "config/origin.hpp"
#include "config/url.hpp"
#include "support/log_text.hpp"
#include "window/signals.hpp"

namespace pane::window {

namespace {

program::CaptureKinds kinds_of(WebKitUserMediaPermissionRequest* request) {
  program::CaptureKinds kinds;
  kinds.screen = webkit_user_media_permission_is_for_display_device(request);
  // A shared screen may bring its sound: the screen is what is asked for.
  if (!kinds.screen) {
    kinds.camera = webkit_user_media_permission_is_for_video_device(request);
    kinds.microphone = webkit_user_media_permission_is_for_audio_device(request);
  }
  return kinds;
}

}  // namespace

PermissionRequests::PermissionRequests(WebKitWebView* view, ShownPage& shown, CaptureQuestion& question,
                                       Options options)
    : view_(view), shown_page_(shown), question_(question), options_(std::move(options)) {
  // A file that cannot be read costs the user the questions again, never
  // the window.
  auto kept = program::read_capture_permissions(options_.permissions_file);
  if (kept) {
    permissions_ = std::move(*kept);
  } else {
    write_log_line("capture permissions: " + kept.error().message + "; every site is asked again");
  }
  load_watch_ = shown_page_.watch([this](WebKitLoadEvent event) { on_load(event); });
  connections_.push_back(connect<&PermissionRequests::on_permission_request>(view_, signals::permission_request, this));
}

PermissionRequests::~PermissionRequests() { drop_waiting(); }

gboolean PermissionRequests::on_permission_request(WebKitPermissionRequest* request) {
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    on_capture_request(WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request));
    return TRUE;
  }
  if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request) && answer_device_names(request)) return TRUE;
  webkit_permission_request_deny(request);
  return TRUE;
}

void PermissionRequests::on_capture_request(WebKitUserMediaPermissionRequest* request) {
  auto* as_request = WEBKIT_PERMISSION_REQUEST(request);
  const std::string& address = shown_page_.committed();
  const auto origin = program::capture_origin(address);
  const auto url = Url::parse(address);
  const bool own_page = url && url->scheme() == kScheme;
  const program::CaptureKinds kinds = kinds_of(request);
  switch (permissions_.decide(origin.value_or(""), kinds, own_page)) {
    case program::CaptureAnswer::Allow: webkit_permission_request_allow(as_request); return;
    case program::CaptureAnswer::Deny: webkit_permission_request_deny(as_request); return;
    case program::CaptureAnswer::Ask: break;
  }
  waiting_.push_back(Waiting{runtime::GRef<WebKitUserMediaPermissionRequest>::ref(request), *origin,
                             url ? url->host() : *origin, kinds});
  if (waiting_.size() == 1) ask_next();
}

bool PermissionRequests::answer_device_names(WebKitPermissionRequest* request) {
  // The names of the cameras and microphones are for a site that may use
  // one; others see that there are devices, unnamed.
  const auto origin = program::capture_origin(shown_page_.committed());
  if (!origin || permissions_.granted(*origin).empty()) return false;
  webkit_permission_request_allow(request);
  return true;
}

void PermissionRequests::ask_next() {
  while (!waiting_.empty()) {
    const Waiting& next = waiting_.front();
    // An earlier answer may have settled it (the same site asked twice).
    switch (permissions_.decide(next.origin, next.kinds, false)) {
      case program::CaptureAnswer::Allow:
        webkit_permission_request_allow(WEBKIT_PERMISSION_REQUEST(next.request.get()));
        waiting_.pop_front();
        continue;
      case program::CaptureAnswer::Deny:
        webkit_permission_request_deny(WEBKIT_PERMISSION_REQUEST(next.request.get()));
        waiting_.pop_front();
        continue;
      case program::CaptureAnswer::Ask: break;
    }
    question_.ask(next.host, next.kinds, [this](bool allowed) { on_answer(allowed); });
    return;
  }
}

void PermissionRequests::on_answer(bool allowed) {
  if (waiting_.empty()) return;
  Waiting asked = std::move(waiting_.front());
  waiting_.pop_front();
  auto* request = WEBKIT_PERMISSION_REQUEST(asked.request.get());
  if (allowed) {
    keep_grant(asked.origin, asked.kinds);
    webkit_permission_request_allow(request);
  } else {
    permissions_.deny(asked.origin, asked.kinds);
    webkit_permission_request_deny(request);
  }
  ask_next();
}

void PermissionRequests::keep_grant(const std::string& origin, program::CaptureKinds kinds) {
  permissions_.grant(origin, kinds);
  if (kinds.screen) return;
  // The file as it is now, with this grant: another window of the program
  // may have kept its own since this one read it.
  auto kept = program::read_capture_permissions(options_.permissions_file);
  program::CapturePermissions updated = kept ? std::move(*kept) : program::CapturePermissions{};
  updated.grant(origin, kinds);
  if (auto written = program::write_capture_permissions(options_.permissions_file, updated); !written) {
    write_log_line("capture permissions: " + written.error().message + "; the grant holds until the program ends");
  }
}

void PermissionRequests::drop_waiting() {
  if (waiting_.empty()) return;
  question_.withdraw();
  auto dropped = std::exchange(waiting_, {});
  for (Waiting& w : dropped) webkit_permission_request_deny(WEBKIT_PERMISSION_REQUEST(w.request.get()));
}

void PermissionRequests::on_load(WebKitLoadEvent event) {
  // The requests came from the document that is replaced now.
  if (event == WEBKIT_LOAD_COMMITTED) drop_waiting();
}

}  // namespace pane::window
