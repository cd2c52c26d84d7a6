// Registers one page listener for the event module. The handler is taken from
// its callback property now, so the record keeps working whatever happens to
// that property later.
(function () {
  const tableName = __PANE_TPL_LISTENERS__;
  const eventName = __PANE_TPL_EVENT__;
  if (window[tableName] === undefined) {
    window[tableName] = Object.create(null);
  }
  const table = window[tableName];
  if (table[eventName] === undefined) {
    table[eventName] = [];
  }
  table[eventName].push({
    id: __PANE_TPL_ID__,
    windowLabel: __PANE_TPL_WINDOW_LABEL__,
    handler: window[__PANE_TPL_HANDLER__],
  });
})();
