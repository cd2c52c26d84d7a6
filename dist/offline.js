'use strict';

// The window puts this page up when the service cannot be reached and loads
// the failed address again by itself. What it shows, the page asks of the
// window, which answers from what it saw itself: nothing is taken from the
// page's address, which a page or a server could have chosen. Everything is
// shown as text only; the buttons ask the window to act, and the window
// retries only the address that it failed to load itself.
(() => {
  const page = window.__PANE_PAGE__;
  const show = (id, value) => {
    document.getElementById(id).textContent = value;
  };

  page.fill();
  const product = document.querySelector('.product').textContent;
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

  const present = (values) => {
    const text = (name) => (typeof values[name] === 'string' ? values[name] : '');
    const url = text('url');
    show('url', url);
    show('detail', text('detail'));
    show('reason', text('reason') || page.text('reason'));
    // Another site than the service is named by its host.
    const host = text('host');
    show('heading', host !== '' ? page.format(page.text('heading_host'), product, page.isolate(host))
                                : page.format(page.text('heading'), product));
    let target = false;
    try {
      const parsed = new URL(url);
      target = (parsed.protocol === 'http:' || parsed.protocol === 'https:') && parsed.host !== '';
    } catch (e) {
      target = false;
    }
    target = target && typeof invoke === 'function';
    if (!target) {
      nothing();
    } else {
      if (Number.isInteger(values.retry) && values.retry >= 0) countdown(values.retry);
      retry.addEventListener('click', () => {
        clearInterval(timer);
        show('status', page.text('trying'));
        invoke('offlineRetry').catch(nothing);
      });
    }
    (target ? retry : quit).focus();
  };

  quit.addEventListener('click', () => {
    if (typeof invoke === 'function') invoke('offlineQuit');
  });
  if (typeof invoke === 'function') {
    invoke('offlinePage').then(present, () => present({}));
  } else {
    present({});
  }
})();
