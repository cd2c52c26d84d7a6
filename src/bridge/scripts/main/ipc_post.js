// The bridge post function, the one way page-side code sends a request. The
// native side drops every request that lacks the invoke key, so the key stays
// in this closure: no global and no object reachable from one holds it.
(function () {
  const invokeKey = __PANE_TPL_INVOKE_KEY__;

  Object.defineProperty(window, '__PANE_IPC__', {
    value: Object.freeze(function (message) {
      message.__invokeKey = invokeKey;
      window.__PANE_POST_MESSAGE__(message);
    }),
  });
})();
