// The core of the page side: callback registration, the page invoke function
// and the page features that turn ordinary page actions into module requests.
(function () {
  if (window.__PANE__ === undefined) {
    Object.defineProperty(window, '__PANE__', { value: {} });
  }
  const api = window.__PANE__;

  // Registers `callback` as the page function that a reply script calls by
  // its identifier. A single-use callback removes itself before it runs, so a
  // second reply for the same identifier only finds nothing.
  // An identifier that a callback still waiting holds is drawn again:
  // redefining its property would leave that call without its reply (with
  // thousands of calls in flight, two random 32-bit numbers meet often).
  // One buffer serves every draw: a call then allocates no typed array.
  const draw = new Uint32Array(1);
  function transformCallback(callback, once) {
    let id;
    do {
      id = window.crypto.getRandomValues(draw)[0];
    } while (Object.prototype.hasOwnProperty.call(window, '_' + id));
    const name = '_' + id;
    Object.defineProperty(window, name, {
      value: function (result) {
        if (once) {
          delete window[name];
        }
        return callback && callback(result);
      },
      writable: false,
      configurable: true,
    });
    return id;
  }

  function convertFileSrc(filePath, protocol = 'asset') {
    return protocol + '://localhost/' + encodeURIComponent(filePath);
  }

  api.transformCallback = transformCallback;
  api.convertFileSrc = convertFileSrc;

  // Only one of the two callbacks ever runs, and it removes the other. A
  // string `cmd` is written into the caller's own `args`; the identifiers are
  // written last so that `args` cannot redirect the reply.
  window.__PANE_INVOKE__ = function (cmd, args = {}) {
    return new Promise(function (resolve, reject) {
      const callback = transformCallback(function (result) {
        resolve(result);
        delete window['_' + error];
      }, true);
      const error = transformCallback(function (failure) {
        reject(failure);
        delete window['_' + callback];
      }, true);

      if (typeof cmd === 'string') {
        args.cmd = cmd;
      } else if (typeof cmd === 'object' && cmd !== null) {
        args = cmd;
      } else {
        reject(new Error('Invalid argument type.'));
        return;
      }

      window.__PANE_IPC__({ ...args, callback, error });
    });
  };

  // Page features answer through the same promises as any request and
  // deliberately catch nothing: a refusal surfaces as a rejection in the page.
  function sendToModule(module, message) {
    return window.__PANE_INVOKE__('pane', { __paneModule: module, message });
  }

  // Links that ask for a new window open in the desktop's own handler.
  function openLinksExternally(event) {
    let anchor = event.target;
    while (anchor && anchor.nodeName.toLowerCase() !== 'a') {
      anchor = anchor.parentElement;
    }
    if (!anchor || typeof anchor.href !== 'string' ||
        !/^(https?:\/\/|mailto:|tel:)/.test(anchor.href)) {
      return;
    }
    const base = document.querySelector('head base');
    const target = anchor.target;
    if (target === '_blank' || (!target && base !== null && base.target === '_blank')) {
      sendToModule('Shell', { cmd: 'open', path: anchor.href });
      event.preventDefault();
    }
  }

  function listenForLinks() {
    if (document.body) {
      document.body.addEventListener('click', openLinksExternally);
    }
  }

  // Scripts run at document start, usually before there is a body.
  if (document.readyState === 'complete' || document.readyState === 'interactive') {
    listenForLinks();
  } else {
    document.addEventListener('DOMContentLoaded', listenForLinks);
  }

  // A press on an element that itself carries the drag-region attribute moves
  // the window; a double press toggles maximisation. Presses on its children
  // stay ordinary page input.
  document.addEventListener('mousedown', function (event) {
    const target = event.target;
    if (target instanceof Element && target.hasAttribute('data-pane-drag-region') &&
        event.button === 0 && (event.detail === 1 || event.detail === 2)) {
      event.preventDefault();
      event.stopImmediatePropagation();
      sendToModule('Window', {
        cmd: 'manage',
        data: { cmd: { type: event.detail === 2 ? '__toggleMaximize' : 'startDragging' } },
      });
    }
  });

  // Notifications go through the notification module, which also decides the
  // permission; the page sees "default" until the native side has answered.
  let permission = 'default';

  window.Notification = function (title, options) {
    const notificationOptions = options || {};
    notificationOptions.title = title;
    sendToModule('Notification', {
      cmd: 'notification',
      options: Object.freeze(notificationOptions),
    });
  };

  window.Notification.requestPermission = function () {
    return sendToModule('Notification', { cmd: 'requestNotificationPermission' })
      .then(function (answer) {
        permission = answer;
        return answer;
      });
  };

  Object.defineProperty(window.Notification, 'permission', {
    enumerable: true,
    get: function () {
      return permission;
    },
    set: function () {
      throw new Error('Readonly property');
    },
  });

  sendToModule('Notification', { cmd: 'isNotificationPermissionGranted' })
    .then(function (granted) {
      permission = granted === true ? 'granted' : granted === false ? 'denied' : 'default';
    });

  // Message and confirmation boxes are the dialog module's business, not the
  // web view's; `confirm` therefore answers with a promise, not a boolean.
  window.alert = function (message) {
    sendToModule('Dialog', { cmd: 'messageDialog', message: message.toString() });
  };

  window.confirm = function (message) {
    return sendToModule('Dialog', { cmd: 'confirmDialog', message: message.toString() });
  };

  if (navigator.userAgent.includes('Mac')) {
    window.print = function () {
      return sendToModule('Window', { cmd: 'manage', data: { cmd: { type: 'print' } } });
    };
  }
})();
