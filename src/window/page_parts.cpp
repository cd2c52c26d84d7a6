// The window's parts that stand between the user and what a page does
// beyond its own content: the questions for the camera, the microphone and
// the screen with the answers kept per site, the sign while a page
// captures, the strip that names another site, and the bubble that shows a
// link's target. A browser tab has all of them; a full-screen window with
// no chrome needs them as much.
#include "window/main_window.hpp"

namespace pane::window {

namespace {

// The kept answers of the capture questions, beside the page's data.
constexpr const char* kCapturePermissionsFile = "/capture-permissions.json";

}  // namespace

void MainWindow::add_page_parts() {
  auto* overlay = GTK_OVERLAY(gtk_widget_get_parent(web_view_.get()));
  auto* column = GTK_BOX(gtk_bin_get_child(GTK_BIN(gtk_window())));
  capture_question_ = std::make_unique<CaptureQuestion>(overlay, web_view());
  PermissionRequests::Options options;
  options.permissions_file = data_dir_ + kCapturePermissionsFile;
  permissions_ = std::make_unique<PermissionRequests>(web_view(), *shown_page_, *capture_question_, std::move(options));
  capture_indicator_ = std::make_unique<CaptureIndicator>(overlay, web_view());
  site_strip_ = std::make_unique<SiteStrip>(column, web_view(), *shown_page_, home_url_, settings_.title);
  link_bubble_ = std::make_unique<LinkBubble>(overlay, web_view(), *shown_page_);
}

void MainWindow::remove_page_parts() {
  // Requests still waiting are refused while their question still exists.
  permissions_.reset();
  capture_question_.reset();
  capture_indicator_.reset();
  site_strip_.reset();
  link_bubble_.reset();
}

}  // namespace pane::window
