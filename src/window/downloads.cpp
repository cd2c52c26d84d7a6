#include "window/downloads.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "program/download_name.hpp"
#include "support/foreign_error.hpp"
#include "support/log_text.hpp"
#include "support/text.hpp"
#include "window/data_dir.hpp"
#include "window/signals.hpp"

namespace pane::window {

namespace {

// The temporary name in the download folder: hidden, and ending in ".part"
// so that a file manager that shows hidden files shows what it is.
constexpr char kTempTemplate[] = "/.download-XXXXXX.part";

// A variant beyond this many is taken as a folder that cannot take the file.
constexpr unsigned kMaxVariants = 10000;

// Renames `from` to `to` unless `to` exists; 0 or an errno value (EEXIST
// when the name is taken).
int rename_no_replace(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without RENAME_NOREPLACE: a hard link does not replace
  // either.
  if (link(from.c_str(), to.c_str()) == 0) {
    unlink(from.c_str());
    return 0;
  }
  if (errno == EEXIST) return EEXIST;
  if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) return errno;
  // No hard links either (FAT): look, then rename.
  struct stat st {};
  if (lstat(to.c_str(), &st) == 0) return EEXIST;
  return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

void remove_partial(const std::string& temp) {
  if (temp.empty()) return;
  unlink(temp.c_str());
  // The engine writes through a file of its own beside the destination and
  // removes it itself; this covers an engine that did not get to.
  unlink((temp + ".wkdownload").c_str());
}

}  // namespace

std::string download_directory() {
  if (const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD); dir && *dir) return dir;
  return std::string(g_get_home_dir()) + "/Downloads";
}

struct Downloads::Item {
  gboolean on_decide_destination(gchar* suggested);
  void on_failed(GError* error);
  void on_finished();

  Downloads* owner = nullptr;
  runtime::GRef<WebKitDownload> download;
  std::string dir;
  std::string name;  // the safe name, once the engine has suggested one
  std::string temp;  // the file being written, once it exists
  bool failed = false;
  std::vector<runtime::SignalConnection> connections;
};

Downloads::Downloads(WebKitWebContext* context, std::string app_name, std::string icon_name)
    : context_(runtime::GRef<WebKitWebContext>::ref(context)), notices_(std::move(app_name), std::move(icon_name)) {
  started_ = connect<&Downloads::on_started>(context, signals::download_started, this);
}

Downloads::~Downloads() {
  started_.disconnect();
  for (auto& item : items_) {
    item->connections.clear();
    // Closed while a download runs: it stops, and leaves nothing.
    webkit_download_cancel(item->download.get());
    remove_partial(item->temp);
    if (!item->failed) write_log_line("download stopped: " + shown_name(*item) + ": the window was closed");
  }
}

std::string Downloads::shown_name(const Item& item) {
  std::string name = item.name;
  if (name.empty()) {
    if (WebKitURIResponse* response = webkit_download_get_response(item.download.get())) {
      if (const char* suggested = webkit_uri_response_get_suggested_filename(response)) {
        name = safe_download_name(suggested);
      }
    }
  }
  return name.empty() ? std::string(kFallbackDownloadName) : name;
}

void Downloads::on_started(WebKitDownload* download) {
  auto item = std::make_unique<Item>();
  item->owner = this;
  item->download = runtime::GRef<WebKitDownload>::ref(download);
  Item* raw = item.get();
  item->connections.push_back(connect<&Item::on_decide_destination>(download, signals::decide_destination, raw));
  item->connections.push_back(connect<&Item::on_failed>(download, signals::failed, raw));
  item->connections.push_back(connect<&Item::on_finished>(download, signals::finished, raw));
  items_.push_back(std::move(item));
}

gboolean Downloads::Item::on_decide_destination(gchar* suggested) {
  name = safe_download_name(or_empty(suggested));
  dir = download_directory();
  if (auto made = ensure_directory(dir); !made) {
    owner->fail(*this, made.error().message);
    webkit_download_cancel(download.get());
    return TRUE;
  }
  // The data goes to a temporary file of its own, renamed when complete.
  std::string path = dir + kTempTemplate;
  const int fd = g_mkstemp_full(path.data(), O_RDWR | O_CLOEXEC, 0666);
  if (fd < 0) {
    const int code = errno;
    owner->fail(*this, "cannot create a file in " + dir + ": " + errno_message(code));
    webkit_download_cancel(download.get());
    return TRUE;
  }
  close(fd);
  temp = path;
  g_autofree gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  webkit_download_set_allow_overwrite(download.get(), TRUE);  // the file made just now, and only it
  webkit_download_set_destination(download.get(), uri);
  return TRUE;
}

void Downloads::Item::on_failed(GError* error) { owner->fail(*this, gerror_message(error, "unknown error")); }

void Downloads::Item::on_finished() {
  // "failed" comes before "finished" for a download that did not complete.
  if (!failed) owner->complete(*this);
  // Deletes this item: nothing after it touches members.
  owner->remove(*this);
}

void Downloads::complete(Item& item) {
  for (unsigned n = 0; n < kMaxVariants; ++n) {
    const std::string name = download_name_variant(item.name, n);
    const int code = rename_no_replace(item.temp, item.dir + "/" + name);
    if (code == 0) {
      item.temp.clear();
      notices_.show(name, download_notice(true));
      return;
    }
    if (code != EEXIST) {
      fail(item, "cannot name the file " + name + ": " + errno_message(code));
      return;
    }
  }
  fail(item, "no free name for " + item.name + " in " + item.dir);
}

void Downloads::fail(Item& item, const std::string& reason) {
  if (item.failed) return;
  item.failed = true;
  remove_partial(item.temp);
  item.temp.clear();
  const std::string name = shown_name(item);
  write_log_line("download failed: " + name + ": " + reason);
  notices_.show(name, download_notice(false));
}

void Downloads::remove(Item& item) {
  items_.remove_if([&](const std::unique_ptr<Item>& p) { return p.get() == &item; });
}

}  // namespace pane::window
