// The page API library: one namespace per module, each function a thin
// wrapper around one module request. The native side decides what is
// answered; nothing here second-guesses it.
(function () {
  // `args` is copied after the three bridge members, so a caller may name the
  // command through `args.cmd`. The callbacks come from the API object at call
  // time because the core section adds `transformCallback` after this one.
  function invoke(cmd, args = {}) {
    return new Promise(function (resolve, reject) {
      const api = window.__PANE__;
      const callback = api.transformCallback(function (result) {
        resolve(result);
        delete window['_' + error];
      }, true);
      const error = api.transformCallback(function (failure) {
        reject(failure);
        delete window['_' + callback];
      }, true);
      window.__PANE_IPC__({ cmd, callback, error, ...args });
    });
  }

  function sendToModule(module, message) {
    return invoke('pane', { __paneModule: module, message });
  }

  // Functions named after the module's commands, each taking one object
  // whose members become the arguments of the command.
  function commands(module, names, namespace = {}) {
    for (const name of names) {
      namespace[name] = async function (args) {
        return sendToModule(module, { cmd: name, ...args });
      };
    }
    return namespace;
  }

  const app = Object.freeze({
    getVersion: async () => sendToModule('App', { cmd: 'getAppVersion' }),
    getName: async () => sendToModule('App', { cmd: 'getAppName' }),
    getPaneVersion: async () => sendToModule('App', { cmd: 'getPaneVersion' }),
    show: async () => sendToModule('App', { cmd: 'show' }),
    hide: async () => sendToModule('App', { cmd: 'hide' }),
  });

  // Every window function is named after its `manage` type. `label` picks the
  // window; without one the page's own window is meant.
  function manage(type, payload, label) {
    return sendToModule('Window', { cmd: 'manage', data: { label, cmd: { type, payload } } });
  }

  const windowApi = {
    createWebview: async (options) => sendToModule('Window', { cmd: 'createWebview', data: options ?? {} }),
  };
  // The read-only queries, in the order of the native list
  // (src/bridge/window_query.hpp, which the build checks this list against).
  const windowQueries = [
    'scaleFactor', 'innerPosition', 'outerPosition', 'innerSize', 'outerSize',
    'isFullscreen', 'isMinimized', 'isMaximized', 'isFocused', 'isDecorated',
    'isResizable', 'isMaximizable', 'isMinimizable', 'isClosable', 'isVisible',
    'title', 'currentMonitor', 'primaryMonitor', 'availableMonitors', 'theme',
  ];
  // Queries and actions without a value: (label).
  for (const type of [
    ...windowQueries,
    'center', 'maximize', 'unmaximize', 'toggleMaximize', '__toggleMaximize',
    'minimize', 'unminimize', 'show', 'hide', 'close', 'startDragging', 'print',
    '__toggleDevtools',
  ]) {
    windowApi[type] = async (label) => manage(type, undefined, label);
  }
  // Actions that carry a value: (value, label).
  for (const type of [
    'requestUserAttention', 'setResizable', 'setTitle', 'setDecorations',
    'setAlwaysOnTop', 'setContentProtected', 'setSize', 'setMinSize', 'setMaxSize',
    'setPosition', 'setFullscreen', 'setIcon', 'setSkipTaskbar', 'setCursorGrab',
    'setCursorVisible', 'setCursorIcon', 'setCursorPosition', 'setIgnoreCursorEvents',
  ]) {
    windowApi[type] = async (value, label) => manage(type, value, label);
  }

  const shell = Object.freeze(commands('Shell', ['execute', 'executeAndReturn', 'stdinWrite', 'killChild'], {
    open: async (path, openWith) => sendToModule('Shell', { cmd: 'open', path, with: openWith }),
  }));

  // The handler stays registered as a callback for as long as the listener
  // exists, because the listener record is made from it.
  async function listen(event, handler, options) {
    const handlerId = window.__PANE__.transformCallback(handler);
    const forget = () => delete window['_' + handlerId];
    let eventId;
    try {
      eventId = await sendToModule('Event', {
        cmd: 'listen',
        event,
        windowLabel: options?.windowLabel ?? null,
        handler: handlerId,
      });
    } catch (failure) {
      forget();
      throw failure;
    }
    return async function unlisten() {
      forget();
      return sendToModule('Event', { cmd: 'unlisten', event, eventId });
    };
  }

  // An event can arrive before the listener id does, so the removal waits for
  // the registration; `heard` keeps a second early event from running it.
  function once(event, handler, options) {
    let heard = false;
    const registered = listen(event, function (eventData) {
      if (heard) {
        return;
      }
      heard = true;
      registered.then((unlisten) => unlisten());
      return handler(eventData);
    }, options);
    return registered;
  }

  const event = Object.freeze({
    listen,
    once,
    emit: async (name, payload, windowLabel) =>
      sendToModule('Event', { cmd: 'emit', event: name, windowLabel, payload }),
  });

  const notification = Object.freeze({
    requestPermission: async () => sendToModule('Notification', { cmd: 'requestNotificationPermission' }),
    isPermissionGranted: async () => sendToModule('Notification', { cmd: 'isNotificationPermissionGranted' }),
    sendNotification: async (options) => sendToModule('Notification', {
      cmd: 'notification',
      options: typeof options === 'string' ? { title: options } : options,
    }),
  });

  window.__PANE__ = {
    invoke,
    app,
    cli: Object.freeze(commands('Cli', ['getMatches'])),
    clipboard: Object.freeze(commands('Clipboard', ['readText', 'writeText'])),
    dialog: Object.freeze(commands('Dialog', [
      'openDialog', 'saveDialog', 'messageDialog', 'askDialog', 'confirmDialog',
    ])),
    event,
    fs: Object.freeze(commands('Fs', [
      'readTextFile', 'readBinaryFile', 'writeTextFile', 'writeBinaryFile', 'readDir',
      'createDir', 'removeDir', 'copyFile', 'removeFile', 'renameFile', 'exists',
    ])),
    globalShortcut: Object.freeze(commands('GlobalShortcut', [
      'register', 'registerAll', 'isRegistered', 'unregister', 'unregisterAll',
    ])),
    http: Object.freeze(commands('Http', ['fetch'])),
    notification,
    os: Object.freeze(commands('Os', ['platform', 'version', 'osType', 'arch', 'tempdir', 'locale'])),
    path: Object.freeze(commands('Path', [
      'resolve', 'normalize', 'join', 'dirname', 'extname', 'basename', 'isAbsolute',
    ])),
    process: Object.freeze(commands('Process', ['exit', 'relaunch'])),
    shell,
    updater: Object.freeze(commands('Updater', ['checkUpdate', 'installUpdate'])),
    window: Object.freeze(windowApi),
    pane: Object.freeze({
      invoke,
      transformCallback: (callback, once) => window.__PANE__.transformCallback(callback, once),
      convertFileSrc: (filePath, protocol) => window.__PANE__.convertFileSrc(filePath, protocol),
    }),
  };
})();
