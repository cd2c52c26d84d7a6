// Removes one page listener for the event module; an unknown event or id
// changes nothing.
(function () {
  const table = window[__PANE_TPL_LISTENERS__];
  const listeners = table && table[__PANE_TPL_EVENT__];
  if (!listeners) {
    return;
  }
  const eventId = __PANE_TPL_ID__;
  const index = listeners.findIndex(function (listener) {
    return listener.id === eventId;
  });
  if (index !== -1) {
    listeners.splice(index, 1);
  }
})();
