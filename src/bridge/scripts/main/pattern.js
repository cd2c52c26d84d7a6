// The bridge pattern in use; frozen all the way down so that page code cannot
// change what it reports.
(function () {
  function deepFreeze(object) {
    for (const key of Reflect.ownKeys(object)) {
      const value = object[key];
      if (typeof value === 'object' && value !== null) {
        deepFreeze(value);
      }
    }
    return Object.freeze(object);
  }

  Object.defineProperty(window, '__PANE_PATTERN__', {
    value: deepFreeze(__PANE_TPL_PATTERN__),
  });
})();
