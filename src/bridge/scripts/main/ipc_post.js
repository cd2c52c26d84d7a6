// The bridge post function, the one way page-side code sends a request. The
// native side drops every request that lacks the invoke key, so the key stays
// in this closure: no global and no object reachable from one holds it.
//
// Nor does the key ever pass through anything the page can replace or watch.
// The request object is the page's: a setter on it or on Object.prototype, a
// proxy, a replaced JSON.stringify, a toJSON method or a Symbol.hasInstance on
// Map would each see a key written into it. So the request is written as JSON
// text without the key, by the JSON writer as it was at document start, and
// the key is joined to that text as a string, which runs no page code.
(function () {
  const invokeKey = __PANE_TPL_INVOKE_KEY__;
  const stringify = JSON.stringify;
  const apply = Reflect.apply;
  const slice = String.prototype.slice;
  const keyMember = '{"__invokeKey":' + stringify(invokeKey);

  Object.defineProperty(window, '__PANE_IPC__', {
    value: Object.freeze(function (message) {
      // As the message sender does, with a Map written as a plain object; a
      // key the page put in the request itself is left out, as ours replaces it.
      const text = stringify(message, function (key, value) {
        if (this === message && key === '__invokeKey') {
          return undefined;
        }
        return value instanceof Map ? Object.fromEntries(value) : value;
      });
      if (typeof text !== 'string' || text[0] !== '{') {
        // Not an object: the native side reports it as it reports any
        // malformed request, and it carries no key.
        window.ipc.postMessage(String(text));
        return;
      }
      window.ipc.postMessage(text === '{}' ? keyMember + '}' : keyMember + ',' + apply(slice, text, [1]));
    }),
  });
})();
