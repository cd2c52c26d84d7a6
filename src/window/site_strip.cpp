/*
 * Keeps a bar in the window's box that is built once, starts hidden and is brought up to date at
 * each commit. ShownPage reports the commit; on_load asks other_site_of about the new address,
 * then hides the bar or fills its labels before showing it. The widgets themselves hold the state,
 * so the queries read it back from GTK. The button runs back_to_service, which puts history
 * entries to the same site test.
 */
#include "window/site_strip.hpp"

#include <libsoup/soup.h>

#include "support/i18n.hpp"
#include "window/signals.hpp"
#include "window/widget_style.hpp"

namespace pane::window {

namespace {

constexpr char kStripStyle[] =
    ".pane-site-strip { background-color: @theme_bg_color; color: @theme_fg_color;"
    " border-bottom: 1px solid @borders; padding: 4px 10px; }"
    " .pane-site-strip .pane-site-host { font-weight: bold; }"
    " .pane-site-strip .pane-not-secure { color: @error_color; }";

}  // namespace

SiteStrip::SiteStrip(GtkBox* box, WebKitWebView* view, ShownPage& shown, std::string service_url,
                     const std::string& product)
    : view_(view), shown_page_(shown), service_url_(std::move(service_url)) {
  bar_ = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  name_for_screen_readers(bar_, i18n::tr("Another site"));
  GtkWidget* icon = gtk_image_new_from_icon_name("web-browser-symbolic", GTK_ICON_SIZE_BUTTON);
  gtk_box_pack_start(GTK_BOX(bar_), icon, FALSE, FALSE, 0);
  host_ = gtk_label_new("");
  gtk_style_context_add_class(gtk_widget_get_style_context(host_), "pane-site-host");
  gtk_label_set_selectable(GTK_LABEL(host_), TRUE);
  // Cutting at the start keeps the end of a long host, where its registrable domain stands:
  // login.example.com.other.test loses "login" before "other.test".
  gtk_label_set_ellipsize(GTK_LABEL(host_), PANGO_ELLIPSIZE_START);
  gtk_box_pack_start(GTK_BOX(bar_), host_, FALSE, FALSE, 0);
  not_secure_ = gtk_label_new(i18n::tr("not secure"));
  gtk_style_context_add_class(gtk_widget_get_style_context(not_secure_), "pane-not-secure");
  gtk_box_pack_start(GTK_BOX(bar_), not_secure_, FALSE, FALSE, 0);
  // TRANSLATORS: %s is the product's name, ZudedidOvavaz.
  const std::string back = i18n::format(i18n::tr("Back to %s"), {product});
  back_ = gtk_button_new_with_label(back.c_str());
  gtk_box_pack_end(GTK_BOX(bar_), back_, FALSE, FALSE, 0);

  add_style(bar_, "pane-site-strip", kStripStyle);
  gtk_widget_show_all(bar_);
  // The children stay marked visible, so on_load has only the bar to show. The no-show-all flag
  // keeps a later gtk_widget_show_all on the window from revealing the bar with no site to name.
  gtk_widget_hide(bar_);
  gtk_widget_set_no_show_all(bar_, TRUE);
  gtk_box_pack_start(box, bar_, FALSE, FALSE, 0);
  gtk_box_reorder_child(box, bar_, 0);

  load_watch_ = shown_page_.watch([this](WebKitLoadEvent event) { on_load(event); });
  connections_.push_back(connect<&SiteStrip::on_back_clicked>(GTK_BUTTON(back_), signals::clicked, this));
}

SiteStrip::~SiteStrip() = default;

std::optional<std::string> SiteStrip::base_domain(std::string_view host) {
  const std::string owned(host);
  g_autoptr(GError) error = nullptr;
  const char* base = soup_tld_get_base_domain(owned.c_str(), &error);
  if (!base) return std::nullopt;
  return std::string(base);
}

std::optional<OtherSite> SiteStrip::other_site_of(std::string_view uri) const {
  return other_site(uri, service_url_, &SiteStrip::base_domain);
}

bool SiteStrip::is_shown() const { return gtk_widget_get_visible(bar_); }

std::string SiteStrip::host_text() const { return gtk_label_get_text(GTK_LABEL(host_)); }

// The label keeps its own visible flag while the bar is hidden, so that flag alone could still
// tell of an earlier site.
bool SiteStrip::says_not_secure() const { return is_shown() && gtk_widget_get_visible(not_secure_); }

void SiteStrip::back_to_service() {
  WebKitBackForwardList* list = webkit_web_view_get_back_forward_list(view_);
  // The back list runs from the oldest page to the one before this.
  GList* back = webkit_back_forward_list_get_back_list(list);
  WebKitBackForwardListItem* last_service = nullptr;
  for (GList* item = back; item; item = item->next) {
    auto* entry = WEBKIT_BACK_FORWARD_LIST_ITEM(item->data);
    const char* uri = webkit_back_forward_list_item_get_uri(entry);
    const std::string_view address = uri ? uri : "";
    // An entry without an address was turned into an empty string, which fails both prefixes and
    // is passed over.
    if ((address.starts_with("https:") || address.starts_with("http:")) && !other_site_of(address)) {
      last_service = entry;
    }
  }
  // This frees the list's links only; the items belong to WebKit, so last_service can still be
  // used below.
  g_list_free(back);
  if (last_service) {
    webkit_web_view_go_to_back_forward_list_item(view_, last_service);
  } else {
    webkit_web_view_load_uri(view_, service_url_.c_str());
  }
}

void SiteStrip::on_load(WebKitLoadEvent event) {
  // At the earlier events committed() still gives the previous document. A load that never commits
  // leaves the bar as it was.
  if (event != WEBKIT_LOAD_COMMITTED) return;
  const auto site = other_site_of(shown_page_.committed());
  if (!site) {
    gtk_widget_hide(bar_);
    return;
  }
  // A host in a right-to-left sentence keeps its own order.
  gtk_label_set_text(GTK_LABEL(host_), site->host.c_str());
  gtk_widget_set_visible(not_secure_, site->not_secure);
  // TRANSLATORS: what a screen reader says of a site on plain http; %s is its host.
  const std::string description =
      site->not_secure ? i18n::format(i18n::tr("%s, not secure"), {i18n::isolate(site->host)}) : site->host;
  if (AtkObject* accessible = gtk_widget_get_accessible(bar_)) {
    atk_object_set_description(accessible, description.c_str());
  }
  gtk_widget_show(bar_);
}

void SiteStrip::on_back_clicked() { back_to_service(); }

}  // namespace pane::window
