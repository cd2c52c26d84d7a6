// Typed connections of GTK and WebKit signals to member functions.
//
// Each signal this program listens to is declared once below with the
// parameters GTK or WebKit passes its handlers (without the instance and the
// data pointer). `connect<&Class::handler>(instance, signals::x, this)` then
// compiles only when the handler takes exactly those parameters and returns
// what the signal wants, and the connection it returns is undone when its
// owner goes: each component keeps its connections as members, so no
// handler is called on an object that no longer exists.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <type_traits>

#include "runtime/gobject.hpp"

namespace pane::window {

// A signal whose handlers take `Args` and return `Return`.
template <class Return, class... Args>
struct Signal {
  const char* name;
};

namespace signals {

// GObject; `detail` names the property.
inline constexpr Signal<void, GParamSpec*> notify{"notify"};
// GtkWidget
inline constexpr Signal<void> destroy{"destroy"};
inline constexpr Signal<gboolean, GdkEvent*> delete_event{"delete-event"};
inline constexpr Signal<gboolean, GdkEventConfigure*> configure_event{"configure-event"};
inline constexpr Signal<gboolean, GdkEventFocus*> focus_in_event{"focus-in-event"};
inline constexpr Signal<gboolean, GdkEventFocus*> focus_out_event{"focus-out-event"};
inline constexpr Signal<gboolean, GdkEventKey*> key_press_event{"key-press-event"};
inline constexpr Signal<gboolean, GdkEventButton*> button_press_event{"button-press-event"};
inline constexpr Signal<gboolean, GdkEventButton*> button_release_event{"button-release-event"};
inline constexpr Signal<gboolean, GdkDragContext*, gint, gint, guint> drag_motion{"drag-motion"};
inline constexpr Signal<void, GdkDragContext*, gint, gint, GtkSelectionData*, guint, guint> drag_data_received{
    "drag-data-received"};
inline constexpr Signal<gboolean, GdkDragContext*, gint, gint, guint> drag_drop{"drag-drop"};
inline constexpr Signal<void, GdkDragContext*, guint> drag_leave{"drag-leave"};
inline constexpr Signal<gboolean, GdkDragContext*, GtkDragResult> drag_failed{"drag-failed"};
// GtkButton
inline constexpr Signal<void> clicked{"clicked"};
// GtkSearchEntry
inline constexpr Signal<void> search_changed{"search-changed"};
// GtkDialog
inline constexpr Signal<void, gint> response{"response"};
// GNetworkMonitor
inline constexpr Signal<void, gboolean> network_changed{"network-changed"};
// WebKitWebView
inline constexpr Signal<void> close{"close"};
inline constexpr Signal<gboolean, WebKitPolicyDecision*, WebKitPolicyDecisionType> decide_policy{"decide-policy"};
inline constexpr Signal<void, WebKitLoadEvent> load_changed{"load-changed"};
inline constexpr Signal<gboolean, WebKitLoadEvent, gchar*, GError*> load_failed{"load-failed"};
inline constexpr Signal<gboolean, gchar*, GTlsCertificate*, GTlsCertificateFlags> load_failed_with_tls_errors{
    "load-failed-with-tls-errors"};
inline constexpr Signal<void, WebKitWebProcessTerminationReason> web_process_terminated{"web-process-terminated"};
inline constexpr Signal<gboolean, WebKitPrintOperation*> print{"print"};
// WebKitFindController
inline constexpr Signal<void, guint> counted_matches{"counted-matches"};
inline constexpr Signal<void, guint> found_text{"found-text"};
inline constexpr Signal<void> failed_to_find_text{"failed-to-find-text"};
// WebKitUserContentManager; `detail` names the message handler.
inline constexpr Signal<void, WebKitJavascriptResult*> script_message_received{"script-message-received"};
// WebKitWebContext
inline constexpr Signal<void, WebKitAutomationSession*> automation_started{"automation-started"};
inline constexpr Signal<void, WebKitDownload*> download_started{"download-started"};
// WebKitAutomationSession
inline constexpr Signal<WebKitWebView*> create_web_view{"create-web-view"};
// WebKitDownload
inline constexpr Signal<gboolean, gchar*> decide_destination{"decide-destination"};
inline constexpr Signal<void, GError*> failed{"failed"};
inline constexpr Signal<void> finished{"finished"};

}  // namespace signals

// How a handler is connected: after the default handler (a web view's own
// key handling, say), and with a detail (`notify::detail`).
struct ConnectOptions {
  bool after = false;
  const char* detail = nullptr;
};

namespace detail {

// What a handler is called on and with: a member function of its receiver,
// or a function taking its receiver first.
template <class Handler>
struct HandlerOf;
template <class Receiver_, class Return, class... Args>
struct HandlerOf<Return (Receiver_::*)(Args...)> {
  using Receiver = Receiver_;
  using Type = Return(Args...);
};
template <class Receiver_, class Return, class... Args>
struct HandlerOf<Return (*)(Receiver_*, Args...)> {
  using Receiver = Receiver_;
  using Type = Return(Args...);
};

// The function GLib calls: the instance first, the data pointer (here the
// receiver) last.
template <auto Handler, class Return, class... Args>
Return trampoline(gpointer, Args... args, gpointer receiver) {
  return std::invoke(Handler, static_cast<typename HandlerOf<decltype(Handler)>::Receiver*>(receiver), args...);
}

// Whether `Handler` takes exactly the parameters of a signal whose handlers
// take `Args`, and returns its `Return`.
template <auto Handler, class Return, class... Args>
concept HandlerFor = std::is_same_v<typename HandlerOf<decltype(Handler)>::Type, Return(Args...)>;

// Connects through GLib; with `tied`, the receiver is a GObject and GLib
// undoes the connection when it goes.
template <auto Handler, class Return, class... Args>
gulong connect_data(gpointer instance, Signal<Return, Args...> signal, gpointer receiver, ConnectOptions options,
                    bool tied) {
  g_autofree gchar* detailed = options.detail ? g_strconcat(signal.name, "::", options.detail, nullptr) : nullptr;
  const gchar* name = detailed ? detailed : signal.name;
  const GConnectFlags flags = options.after ? G_CONNECT_AFTER : GConnectFlags(0);
  // GLib keeps every callback as a function without parameters.
  const auto callback = reinterpret_cast<GCallback>(&trampoline<Handler, Return, Args...>);
  if (tied) return g_signal_connect_object(instance, name, callback, receiver, flags);
  return g_signal_connect_data(instance, name, callback, receiver, nullptr, flags);
}

}  // namespace detail

// Connects `Handler` (a member function of `receiver`'s class) to `signal`
// of `instance`, until the returned connection goes: the receiver keeps it.
template <auto Handler, class Return, class... Args>
  requires detail::HandlerFor<Handler, Return, Args...>
[[nodiscard]] runtime::SignalConnection connect(gpointer instance, Signal<Return, Args...> signal,
                                                typename detail::HandlerOf<decltype(Handler)>::Receiver* receiver,
                                                ConnectOptions options = {}) {
  const gulong id = detail::connect_data<Handler>(instance, signal, receiver, options, false);
  return runtime::SignalConnection(instance, id);
}

// Connects `Handler` (a function taking the GObject `receiver` first) to
// `signal` of `instance`, for as long as both objects live: GLib undoes it
// when either goes.
template <auto Handler, class Return, class... Args>
  requires detail::HandlerFor<Handler, Return, Args...>
void connect_object(gpointer instance, Signal<Return, Args...> signal,
                    typename detail::HandlerOf<decltype(Handler)>::Receiver* receiver, ConnectOptions options = {}) {
  detail::connect_data<Handler>(instance, signal, receiver, options, true);
}

}  // namespace pane::window
