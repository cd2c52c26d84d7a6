'use strict';

// The window puts this page up when the service cannot be reached and loads
// the failed address again by itself. Everything shown here comes from the
// query and is shown as text only; the buttons ask the window to act, and
// the window retries only the address that it failed to load itself.
(() => {
  const params = new URLSearchParams(location.search);
  const show = (id, value) => {
    document.getElementById(id).textContent = value;
  };

  const url = params.get('url') || '';
  show('url', url);
  show('detail', params.get('detail') || '');
  show('reason', params.get('reason') || 'The connection to the service failed.');
  // Another site than the service is named by its host.
  const host = params.get('host') || '';
  if (host !== '') show('heading', `ZudedidOvavaz can't reach ${host}`);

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
    show('status', 'There is nothing to try again.');
  };

  let timer = null;
  const countdown = (seconds) => {
    const tick = () => {
      if (seconds > 0) {
        show('status', `Trying again in ${seconds} s.`);
        seconds -= 1;
      } else {
        show('status', 'Trying again\u2026');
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
      show('status', 'Trying again\u2026');
      invoke('offlineRetry').catch(nothing);
    });
  }

  quit.addEventListener('click', () => {
    if (typeof invoke === 'function') invoke('offlineQuit');
  });
  (target ? retry : quit).focus();
})();
