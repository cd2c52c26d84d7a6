'use strict';

// The window puts this page up when the page's web process has stopped
// several times in a short while, and loads nothing more by itself. The
// address it lost the page asks of the window (never of its own address,
// which a page could have chosen) and shows as text only; Reload asks the
// window to load the page it lost, never an address named here.
(() => {
  const page = window.__PANE_PAGE__;
  page.fill();
  const product = document.querySelector('.product').textContent;
  document.getElementById('heading').textContent = page.format(page.text('crashed'), product);

  const reload = document.getElementById('reload');
  const quit = document.getElementById('quit');
  const status = document.getElementById('status');
  // The bridge's own entry point, which every local page gets.
  const invoke = window.__PANE_INVOKE__;
  const showUrl = (values) => {
    document.getElementById('url').textContent = typeof values.url === 'string' ? values.url : '';
  };

  reload.addEventListener('click', () => {
    if (typeof invoke !== 'function') return;
    status.textContent = page.text('reloading');
    invoke('crashReload').catch(() => {
      status.textContent = page.text('nothing_to_reload');
    });
  });
  quit.addEventListener('click', () => {
    if (typeof invoke === 'function') invoke('crashQuit');
  });
  if (typeof invoke === 'function') invoke('crashPage').then(showUrl, () => showUrl({}));
  reload.focus();
})();
