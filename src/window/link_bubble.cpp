/*
 * Shows the address of the link under the pointer, driven by signals of the web view. A change of
 * target sets the label's text and shows the bubble or hides it, while each pointer move records
 * the position. Both then run place(), which picks the corner from the view's size, the bubble's
 * natural size and that position. The pointer leaving the view, or a new load, hides the bubble.
 */
#include "window/link_bubble.hpp"

#include "window/signals.hpp"
#include "window/widget_style.hpp"

namespace pane::window {

namespace {

// In these rules "start" means the left edge and "end" the right, whatever the language: CSS does
// not mirror border-left or the order of the radii. The sides that touch the view's edges have no
// border.
constexpr char kBubbleStyle[] =
    ".pane-link-bubble { background-color: @theme_bg_color; color: @theme_fg_color;"
    " border: 1px solid @borders; border-bottom-width: 0; padding: 2px 6px; }"
    " .pane-link-bubble.start { border-left-width: 0; border-radius: 0 4px 0 0; }"
    " .pane-link-bubble.end { border-right-width: 0; border-radius: 4px 0 0 0; }";

}  // namespace

LinkBubble::LinkBubble(GtkOverlay* overlay, WebKitWebView* view, ShownPage& shown) : view_(view) {
  bubble_ = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_widget_set_valign(bubble_, GTK_ALIGN_END);
  gtk_widget_set_halign(bubble_, GTK_ALIGN_START);
  gtk_widget_set_can_focus(bubble_, FALSE);
  label_ = gtk_label_new("");
  // A long address loses its middle, so its beginning and its end both stay readable.
  gtk_label_set_ellipsize(GTK_LABEL(label_), PANGO_ELLIPSIZE_MIDDLE);
  gtk_label_set_max_width_chars(GTK_LABEL(label_), 72);
  gtk_label_set_single_line_mode(GTK_LABEL(label_), TRUE);
  // An address reads left to right in every language.
  gtk_widget_set_direction(label_, GTK_TEXT_DIR_LTR);
  gtk_box_pack_start(GTK_BOX(bubble_), label_, FALSE, FALSE, 0);
  add_style(bubble_, "pane-link-bubble", kBubbleStyle);
  // The label is marked visible here, so showing the box alone later is enough. The no-show-all
  // flag must come last: set earlier, it would turn this call into nothing. With it, the window's
  // own show_all cannot bring up an empty bubble.
  gtk_widget_show_all(bubble_);
  gtk_widget_hide(bubble_);
  gtk_widget_set_no_show_all(bubble_, TRUE);
  gtk_overlay_add_overlay(overlay, bubble_);
  // Clicks and the pointer's moves go through it to the page.
  gtk_overlay_set_overlay_pass_through(overlay, bubble_, TRUE);

  connections_.push_back(connect<&LinkBubble::on_target_changed>(view_, signals::mouse_target_changed, this));
  connections_.push_back(connect<&LinkBubble::on_motion>(view_, signals::motion_notify_event, this));
  connections_.push_back(connect<&LinkBubble::on_leave>(view_, signals::leave_notify_event, this));
  load_watch_ = shown.watch([this](WebKitLoadEvent event) { on_load_changed(event); });
}

LinkBubble::~LinkBubble() = default;

bool LinkBubble::is_shown() const { return gtk_widget_get_visible(bubble_); }

std::string LinkBubble::text() const { return gtk_label_get_text(GTK_LABEL(label_)); }

void LinkBubble::place() {
  if (!is_shown()) return;
  GtkRequisition natural{};
  gtk_widget_get_preferred_size(bubble_, nullptr, &natural);
  const program::BubbleRoom room{
      .view_width = gtk_widget_get_allocated_width(GTK_WIDGET(view_)),
      .view_height = gtk_widget_get_allocated_height(GTK_WIDGET(view_)),
      .bubble_width = natural.width,
      .bubble_height = natural.height,
      .right_to_left = gtk_widget_get_direction(bubble_) == GTK_TEXT_DIR_RTL,
  };
  const program::BubbleCorner corner = program::bubble_corner(room, x_, y_);
  corner_ = corner;
  const bool start = corner == program::BubbleCorner::BottomStart;
  // GTK mirrors start and end in a right-to-left language, as the rule does.
  gtk_widget_set_halign(bubble_, start ? GTK_ALIGN_START : GTK_ALIGN_END);
  // The rounded corner faces the page, on whichever side it stands.
  const bool left = start != room.right_to_left;
  // The classes name physical sides: BottomStart in a right-to-left language gives start true and
  // left false, so "end" is set and "start" removed. Just one of the two stays on.
  GtkStyleContext* style = gtk_widget_get_style_context(bubble_);
  gtk_style_context_remove_class(style, left ? "end" : "start");
  gtk_style_context_add_class(style, left ? "start" : "end");
}

void LinkBubble::hide() { gtk_widget_hide(bubble_); }

void LinkBubble::on_target_changed(WebKitHitTestResult* hit, guint) {
  const char* uri = webkit_hit_test_result_context_is_link(hit) ? webkit_hit_test_result_get_link_uri(hit) : nullptr;
  if (!uri || !*uri) return hide();
  gtk_label_set_text(GTK_LABEL(label_), uri);
  // Shown before place(), which returns at once for a hidden bubble.
  gtk_widget_show(bubble_);
  place();
}

gboolean LinkBubble::on_motion(GdkEventMotion* event) {
  // Kept while the bubble is hidden too, so that the next link's bubble is placed by the latest
  // position.
  x_ = event->x;
  y_ = event->y;
  place();
  return FALSE;  // the page has the pointer's moves as ever
}

gboolean LinkBubble::on_leave(GdkEventCrossing*) {
  hide();
  return FALSE;
}

void LinkBubble::on_load_changed(WebKitLoadEvent event) {
  if (event == WEBKIT_LOAD_STARTED) hide();
}

}  // namespace pane::window
