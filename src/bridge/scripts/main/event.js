// The event delivery function that the native side's event script calls. The
// listener records are added and removed by scripts the event module
// evaluates in this page; here they are only read.
(function () {
  const listenersName = __PANE_TPL_LISTENERS__;

  Object.defineProperty(window, __PANE_TPL_EVENT_FN__, {
    value: function (eventData) {
      const table = window[listenersName];
      const listeners = table && table[eventData.event];
      if (!listeners) {
        return;
      }
      // The most recently added listener hears the event first.
      for (let i = listeners.length - 1; i >= 0; i--) {
        const listener = listeners[i];
        if (listener.windowLabel == null || eventData.windowLabel == null ||
            listener.windowLabel === eventData.windowLabel) {
          eventData.id = listener.id;
          listener.handler(eventData);
        }
      }
    },
  });
})();
