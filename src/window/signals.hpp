// Connecting GTK and WebKit signals to named handler functions. The returned
// connection undoes itself when its owner goes, so a handler never outlives
// the object it is given.
#pragma once

#include <glib-object.h>

#include "runtime/gobject.hpp"

namespace pane::window {

// `handler` is a function whose parameters are the signal's, ending with the
// `data` pointer.
template <class F>
runtime::SignalConnection connect(gpointer instance, const char* signal, F* handler, gpointer data,
                                  bool after = false) {
  const gulong id = g_signal_connect_data(instance, signal, G_CALLBACK(handler), data, nullptr,
                                          after ? G_CONNECT_AFTER : GConnectFlags(0));
  return runtime::SignalConnection(instance, id);
}

}  // namespace pane::window
