// The message sender: turns a request object into the JSON text that the
// native side parses. JSON.stringify writes a Map as "{}", so every Map is
// written as a plain object with the same entries instead.
(function () {
  function mapsAsObjects(key, value) {
    return value instanceof Map ? Object.fromEntries(value) : value;
  }
  Object.defineProperty(window, '__PANE_POST_MESSAGE__', {
    value: function (message) {
      window.ipc.postMessage(JSON.stringify(message, mapsAsObjects));
    },
  });
})();
//# sourceURL=pane://scripts/post_message.js
