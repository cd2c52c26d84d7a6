// The page-load notification. The native side never answers it, so its
// callback pair stays registered for the life of the document.
window.__PANE_INVOKE__('__initialized', { url: window.location.href });
