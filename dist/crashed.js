'use strict';

// The window puts this page up when the page's web process has stopped
// several times within a minute, and loads nothing more by itself. The
// address comes from the query and is shown as text only; Reload asks the
// window to load the page it lost, never an address named here.
(() => {
  const page = window.__PANE_PAGE__;
  page.fill();
  const product = document.querySelector('.product').textContent;
  document.getElementById('heading').textContent = page.format(page.text('crashed'), product);
  const params = new URLSearchParams(location.search);
  document.getElementById('url').textContent = params.get('url') || '';

  const reload = document.getElementById('reload');
  const quit = document.getElementById('quit');
  const status = document.getElementById('status');
  // The bridge's own entry point, which every local page gets.
  const invoke = window.__PANE_INVOKE__;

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
  reload.focus();
})();
