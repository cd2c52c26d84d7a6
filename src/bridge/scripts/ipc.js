// The transport that every other start-up script builds on. It is defined
// read-only and frozen so that page code can neither replace it nor wrap it to
// watch the requests that pass through it.
Object.defineProperty(window, 'ipc', {
  value: Object.freeze({
    postMessage: function (message) {
      window.webkit.messageHandlers[__PANE_TPL_HANDLER_NAME__].postMessage(message);
    },
  }),
});
//# sourceURL=pane://scripts/ipc.js
