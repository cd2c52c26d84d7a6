// Typed connections of GTK and WebKit signals to member functions.
//
// Each signal this program listens to is declared once below with the type
// that emits it and the parameters GTK or WebKit passes its handlers
// (without the instance and the data pointer).
// `connect<&Class::handler>(instance, signals::x, this)` then compiles only
// when `instance` is of that type (or one derived from it) and the handler
// takes exactly those parameters and returns what the signal wants, and the
// connection it returns is undone when its owner goes: each component keeps
// its connections as members, so no handler is called on an object that no
// longer exists.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <type_traits>

#include "runtime/signal_connection.hpp"

namespace pane::window {

// GTK's C structs begin with their parent's struct, which C++ does not see
// as a base class, so the types that emit signals here, or are connected to
// them, are listed with a parent: the nearest listed ancestor (those between
// that no signal here needs are left out) and their GType. An interface
// (GNetworkMonitor) names GObject, which each of its implementations is. A
// type not listed cannot be connected to at all.
template <class T>
struct GObjectKind {};

#define PANE_GOBJECT_KIND(TYPE, PARENT, GTYPE) \
  template <>                                  \
  struct GObjectKind<TYPE> {                   \
    using Parent = PARENT;                     \
    static GType type() { return GTYPE; }      \
  }

PANE_GOBJECT_KIND(GObject, void, G_TYPE_OBJECT);
PANE_GOBJECT_KIND(GtkWidget, GObject, GTK_TYPE_WIDGET);  // GInitiallyUnowned is GObject in C
PANE_GOBJECT_KIND(GtkWindow, GtkWidget, GTK_TYPE_WINDOW);
PANE_GOBJECT_KIND(GtkDialog, GtkWindow, GTK_TYPE_DIALOG);
PANE_GOBJECT_KIND(GtkButton, GtkWidget, GTK_TYPE_BUTTON);
PANE_GOBJECT_KIND(GtkSearchEntry, GtkWidget, GTK_TYPE_SEARCH_ENTRY);
PANE_GOBJECT_KIND(GNetworkMonitor, GObject, G_TYPE_NETWORK_MONITOR);
PANE_GOBJECT_KIND(WebKitWebView, GtkWidget, WEBKIT_TYPE_WEB_VIEW);
PANE_GOBJECT_KIND(WebKitFindController, GObject, WEBKIT_TYPE_FIND_CONTROLLER);
PANE_GOBJECT_KIND(WebKitUserContentManager, GObject, WEBKIT_TYPE_USER_CONTENT_MANAGER);
PANE_GOBJECT_KIND(WebKitWebContext, GObject, WEBKIT_TYPE_WEB_CONTEXT);
PANE_GOBJECT_KIND(WebKitAutomationSession, GObject, WEBKIT_TYPE_AUTOMATION_SESSION);
PANE_GOBJECT_KIND(WebKitDownload, GObject, WEBKIT_TYPE_DOWNLOAD);
PANE_GOBJECT_KIND(WebKitPrintOperation, GObject, WEBKIT_TYPE_PRINT_OPERATION);

namespace detail {

template <class T, class Base>
constexpr bool is_a() {
  if constexpr (std::is_same_v<T, Base>) {
    return true;
  } else if constexpr (std::is_void_v<typename GObjectKind<T>::Parent>) {
    return false;
  } else {
    return is_a<typename GObjectKind<T>::Parent, Base>();
  }
}

}  // namespace detail

// Whether a `T` is a `Base` in GLib's type system, as far as the list above
// says: `T` is `Base` or one of its listed ancestors is.
template <class T, class Base>
concept IsA = requires { typename GObjectKind<T>::Parent; } && detail::is_a<T, Base>();

// A signal that an `Emitter` emits, whose handlers take `Args` and return
// `Return`.
template <class Emitter, class Return, class... Args>
struct Signal {
  const char* name;
};

namespace signals {

// GObject; `detail` names the property.
inline constexpr Signal<GObject, void, GParamSpec*> notify{"notify"};
// GtkWidget
inline constexpr Signal<GtkWidget, void> destroy{"destroy"};
inline constexpr Signal<GtkWidget, gboolean, GdkEvent*> delete_event{"delete-event"};
inline constexpr Signal<GtkWidget, gboolean, GdkEventConfigure*> configure_event{"configure-event"};
inline constexpr Signal<GtkWidget, gboolean, GdkEventFocus*> focus_in_event{"focus-in-event"};
inline constexpr Signal<GtkWidget, gboolean, GdkEventFocus*> focus_out_event{"focus-out-event"};
inline constexpr Signal<GtkWidget, gboolean, GdkEventKey*> key_press_event{"key-press-event"};
inline constexpr Signal<GtkWidget, gboolean, GdkEventButton*> button_press_event{"button-press-event"};
inline constexpr Signal<GtkWidget, gboolean, GdkEventButton*> button_release_event{"button-release-event"};
inline constexpr Signal<GtkWidget, gboolean, GdkEventMotion*> motion_notify_event{"motion-notify-event"};
inline constexpr Signal<GtkWidget, gboolean, GdkEventCrossing*> leave_notify_event{"leave-notify-event"};
inline constexpr Signal<GtkWidget, gboolean, GdkDragContext*, gint, gint, guint> drag_motion{"drag-motion"};
inline constexpr Signal<GtkWidget, void, GdkDragContext*, gint, gint, GtkSelectionData*, guint, guint>
    drag_data_received{"drag-data-received"};
inline constexpr Signal<GtkWidget, gboolean, GdkDragContext*, gint, gint, guint> drag_drop{"drag-drop"};
inline constexpr Signal<GtkWidget, void, GdkDragContext*, guint> drag_leave{"drag-leave"};
inline constexpr Signal<GtkWidget, gboolean, GdkDragContext*, GtkDragResult> drag_failed{"drag-failed"};
// GtkButton
inline constexpr Signal<GtkButton, void> clicked{"clicked"};
// GtkSearchEntry
inline constexpr Signal<GtkSearchEntry, void> search_changed{"search-changed"};
// GtkDialog
inline constexpr Signal<GtkDialog, void, gint> response{"response"};
// GNetworkMonitor
inline constexpr Signal<GNetworkMonitor, void, gboolean> network_changed{"network-changed"};
// WebKitWebView
inline constexpr Signal<WebKitWebView, void> close{"close"};
inline constexpr Signal<WebKitWebView, gboolean, WebKitPolicyDecision*, WebKitPolicyDecisionType> decide_policy{
    "decide-policy"};
inline constexpr Signal<WebKitWebView, void, WebKitLoadEvent> load_changed{"load-changed"};
inline constexpr Signal<WebKitWebView, gboolean, WebKitLoadEvent, gchar*, GError*> load_failed{"load-failed"};
inline constexpr Signal<WebKitWebView, gboolean, gchar*, GTlsCertificate*, GTlsCertificateFlags>
    load_failed_with_tls_errors{"load-failed-with-tls-errors"};
inline constexpr Signal<WebKitWebView, void, WebKitWebProcessTerminationReason> web_process_terminated{
    "web-process-terminated"};
inline constexpr Signal<WebKitWebView, gboolean, WebKitPrintOperation*> print{"print"};
inline constexpr Signal<WebKitWebView, gboolean, WebKitPermissionRequest*> permission_request{"permission-request"};
inline constexpr Signal<WebKitWebView, void, WebKitHitTestResult*, guint> mouse_target_changed{"mouse-target-changed"};
// WebKitFindController
inline constexpr Signal<WebKitFindController, void, guint> counted_matches{"counted-matches"};
inline constexpr Signal<WebKitFindController, void, guint> found_text{"found-text"};
inline constexpr Signal<WebKitFindController, void> failed_to_find_text{"failed-to-find-text"};
// WebKitUserContentManager; `detail` names the message handler.
inline constexpr Signal<WebKitUserContentManager, void, WebKitJavascriptResult*> script_message_received{
    "script-message-received"};
// WebKitWebContext
inline constexpr Signal<WebKitWebContext, void, WebKitAutomationSession*> automation_started{"automation-started"};
inline constexpr Signal<WebKitWebContext, void, WebKitDownload*> download_started{"download-started"};
// WebKitAutomationSession
inline constexpr Signal<WebKitAutomationSession, WebKitWebView*> create_web_view{"create-web-view"};
// WebKitDownload
inline constexpr Signal<WebKitDownload, gboolean, gchar*> decide_destination{"decide-destination"};
inline constexpr Signal<WebKitDownload, void, GError*> failed{"failed"};
inline constexpr Signal<WebKitDownload, void> finished{"finished"};
// WebKitPrintOperation
inline constexpr Signal<WebKitPrintOperation, void> print_finished{"finished"};

}  // namespace signals

// Emits `signal` on `instance` with `args`, as its toolkit does, and gives
// what the handlers answered: for what the program asks the way the toolkit
// would (the user's print goes through the web view's "print", as a
// page's does).
template <class Instance, class Emitter, class Return, class... Args>
  requires IsA<Instance, Emitter>
Return emit(Instance* instance, Signal<Emitter, Return, Args...> signal, std::type_identity_t<Args>... args) {
  if constexpr (std::is_void_v<Return>) {
    g_signal_emit_by_name(instance, signal.name, args...);
  } else {
    Return answer{};
    g_signal_emit_by_name(instance, signal.name, args..., &answer);
    return answer;
  }
}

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
// undoes the connection when it goes. The list of kinds is checked against
// GLib's own types here: an instance that is not really an `Emitter` is a
// critical (fatal in the tests), and is not connected.
template <auto Handler, class Emitter, class Return, class... Args>
gulong connect_data(gpointer instance, Signal<Emitter, Return, Args...> signal, gpointer receiver,
                    ConnectOptions options, bool tied) {
  g_return_val_if_fail(G_TYPE_CHECK_INSTANCE_TYPE(instance, GObjectKind<Emitter>::type()), 0);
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
// of `instance`, which must be what emits it, until the returned connection
// goes: the receiver keeps it.
template <auto Handler, class Instance, class Emitter, class Return, class... Args>
  requires IsA<Instance, Emitter> && detail::HandlerFor<Handler, Return, Args...>
[[nodiscard]] runtime::SignalConnection connect(Instance* instance, Signal<Emitter, Return, Args...> signal,
                                                typename detail::HandlerOf<decltype(Handler)>::Receiver* receiver,
                                                ConnectOptions options = {}) {
  const gulong id = detail::connect_data<Handler>(instance, signal, receiver, options, false);
  return runtime::SignalConnection(instance, id);
}

// Connects `Handler` (a function taking the GObject `receiver` first) to
// `signal` of `instance`, for as long as both objects live: GLib undoes it
// when either goes.
template <auto Handler, class Instance, class Emitter, class Return, class... Args>
  requires IsA<Instance, Emitter> && detail::HandlerFor<Handler, Return, Args...>
void connect_object(Instance* instance, Signal<Emitter, Return, Args...> signal,
                    typename detail::HandlerOf<decltype(Handler)>::Receiver* receiver, ConnectOptions options = {}) {
  detail::connect_data<Handler>(instance, signal, receiver, options, true);
}

}  // namespace pane::window
