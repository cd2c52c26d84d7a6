// The transport that every other start-up script builds on. It is defined
// read-only and frozen so that page code can neither replace it nor wrap it to
// watch the requests that pass through it. The message handler and its post
// function are taken once, at document start, before any page script runs:
// the page can reach the handler too and could replace the post function on
// its prototype, which would hand it every request text, key and all.
(function () {
  const handler = window.webkit.messageHandlers[__PANE_TPL_HANDLER_NAME__];
  const post = handler.postMessage.bind(handler);
  Object.defineProperty(window, 'ipc', {
    value: Object.freeze({
      postMessage: function (message) {
        post(message);
      },
    }),
  });
})();
//# sourceURL=pane://scripts/ipc.js
