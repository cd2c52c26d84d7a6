'use strict';

// The window puts this page up when the service cannot be reached and loads
// the failed address again by itself. Everything shown here comes from the
// query and is shown as text only; the buttons ask the window to act, and
// the window retries only the address that it failed to load itself.
(() => {
  const page = window.__PANE_PAGE__;
  const params = new URLSearchParams(location.search);
  const show = (id, value) => {
    document.getElementById(id).textContent = value;
  };

  page.fill();
  const product = document.querySelector('.product').textContent;
  const url = params.get('url') || '';
  show('url', url);
  show('detail', params.get('detail') || '');
  show('reason', params.get('reason') || page.text('reason'));
  // Another site than the service is named by its host.
  const host = params.get('host') || '';
  show('heading', host !== '' ? page.format(page.text('heading_host'), product, page.isolate(host))
                              : page.format(page.text('heading'), product));

  let target = false;
  try {
    const parsed = new URL(url);
    target = (parsed.protocol === 'http:' || parsed.protocol === 'https:') && parsed.host !== '';
  } catch (e) {
    target = false;
  }

  const retry = document.getElementById('retry');
  const quit = document.getElementById('quit');
  // The bridge's own entry point, which every local page gets.
  const invoke = window.__PANE_INVOKE__;
  const nothing = () => {
    retry.disabled = true;
    show('status', page.text('nothing_to_try'));
  };

  let timer = null;
  const countdown = (seconds) => {
    const tick = () => {
      if (seconds > 0) {
        show('status', page.countdown(seconds));
        seconds -= 1;
      } else {
        show('status', page.text('trying'));
        clearInterval(timer);
      }
    };
    tick();
    timer = setInterval(tick, 1000);
  };

  if (!target || typeof invoke !== 'function') {
    nothing();
  } else {
    const seconds = /^[0-9]{1,4}$/.test(params.get('retry') || '') ? Number(params.get('retry')) : null;
    if (seconds !== null) countdown(seconds);
    retry.addEventListener('click', () => {
      clearInterval(timer);
      show('status', page.text('trying'));
      invoke('offlineRetry').catch(nothing);
    });
  }

  quit.addEventListener('click', () => {
    if (typeof invoke === 'function') invoke('offlineQuit');
  });
  (target ? retry : quit).focus();
})();
