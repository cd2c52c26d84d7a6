// The transport that every other start-up script builds on. It is defined
// read-only and frozen so that page code can neither replace it nor wrap it to
// watch the requests that pass through it. The message handler is taken once,
// at document start, before any page script runs.
(function () {
  const handler = window.webkit.messageHandlers[__PANE_TPL_HANDLER_NAME__];
  Object.defineProperty(window, 'ipc', {
    value: Object.freeze({
      postMessage: function (message) {
        handler.postMessage(message);
      },
    }),
  });
})();
//# sourceURL=pane://scripts/ipc.js
