// The windows the application knew when this page's window was prepared, and
// the page's own window.
Object.defineProperty(window, '__PANE_METADATA__', {
  value: {
    __windows: __PANE_TPL_WINDOWS__,
    __currentWindow: __PANE_TPL_CURRENT_WINDOW__,
  },
});
//# sourceURL=pane://scripts/metadata.js
