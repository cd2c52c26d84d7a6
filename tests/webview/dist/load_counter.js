// Load from a page: many bridge requests in flight at once, every answer
// counted against the request it belongs to. Also injected into a local page
// of the real program by the end-to-end load test.
(function () {
  if (window.__paneLoad) return;

  // Each callback that the page registers is wrapped so that every call of
  // it by a reply script is counted in a slot of its own. Identifiers come
  // back into use once a call is over, so slots go by registration, not id.
  const slots = [];
  const define = Object.defineProperty;
  Object.defineProperty = function (target, name, descriptor) {
    if (target === window && typeof name === 'string' && /^_\d+$/.test(name) &&
        descriptor && typeof descriptor.value === 'function') {
      const inner = descriptor.value;
      const slot = { calls: 0 };
      slots.push(slot);
      descriptor = Object.assign({}, descriptor, {
        value: function (value) {
          slot.calls += 1;
          return inner(value);
        },
      });
    }
    return define(target, name, descriptor);
  };

  // A reply for a callback that is gone (a duplicate) writes a warning.
  const warnings = [];
  for (const level of ['warn', 'error']) {
    const original = console[level].bind(console);
    console[level] = function (...args) {
      warnings.push(level + ': ' + args.join(' '));
      return original(...args);
    };
  }

  const callbackCount = () => Object.getOwnPropertyNames(window).filter((n) => /^_\d+$/.test(n)).length;
  const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

  // Sends `n` requests at once; `send(i)` makes request i and returns its
  // promise, `check(i, outcome)` says whether its answer is the right one.
  async function run(n, send, check) {
    // The start-up scripts ask for the notification permission once; its
    // callbacks go when the answer comes, so wait for it before counting.
    for (let waited = 0; Notification.permission === 'default' && waited < 10000; waited += 20) {
      await pause(20);
    }
    const warningsBefore = warnings.length;
    const callbacksBefore = callbackCount();
    const started = performance.now();
    const requests = [];
    for (let i = 0; i < n; i++) {
      const first = slots.length;
      const promise = send(i).then((value) => ({ ok: value }), (error) => ({ err: error }));
      // The invoke function registers its two callbacks before it returns.
      requests.push({ promise, slots: slots.slice(first) });
    }
    const outcomes = await Promise.all(requests.map((r) => r.promise));
    const elapsed = performance.now() - started;
    // Give a duplicate reply time to show itself.
    await pause(300);
    const result = { requests: n, answered: 0, lost: 0, duplicated: 0, wrong: 0, unpaired: 0, firstWrong: null };
    requests.forEach((r, i) => {
      if (r.slots.length !== 2) result.unpaired += 1;
      const calls = r.slots.reduce((sum, s) => sum + s.calls, 0);
      if (calls === 0) result.lost += 1;
      if (calls > 1) result.duplicated += 1;
      if (calls >= 1) result.answered += 1;
      if (!check(i, outcomes[i])) {
        result.wrong += 1;
        if (result.firstWrong === null) result.firstWrong = { i, outcome: outcomes[i] };
      }
    });
    result.warnings = warnings.slice(warningsBefore, warningsBefore + 3);
    result.warningCount = warnings.length - warningsBefore;
    result.callbacksLeft = callbackCount() - callbacksBefore;
    result.ms = Math.round(elapsed);
    // The slots of this run are no longer needed: a later memory reading
    // should not count them.
    slots.length = 0;
    return result;
  }

  function greet(n) {
    return run(n, (i) => window.__PANE__.invoke('greet', { name: 'n' + i }),
      (i, o) => o.ok === `Hello, n${i}! You've been greeted from C++!`);
  }

  // Even requests emit an event that the page itself listens for; odd ones
  // ask one of several window queries. The window does not change meanwhile,
  // so every answer to a query must equal the first answer of its kind.
  const QUERIES = ['innerSize', 'title', 'isFullscreen', 'scaleFactor', 'outerPosition', 'theme', 'isVisible'];

  async function modules(n) {
    const heard = new Map();
    const unlisten = await window.__PANE__.event.listen('load-test', (e) => {
      heard.set(e.payload.i, (heard.get(e.payload.i) || 0) + 1);
    });
    const firstAnswer = new Map();
    const result = await run(n, (i) => {
      if (i % 2 === 0) return window.__PANE__.event.emit('load-test', { i });
      return window.__PANE__.window[QUERIES[((i - 1) / 2) % QUERIES.length]]();
    }, (i, o) => {
      if (!('ok' in o)) return false;
      if (i % 2 === 0) return o.ok === null;
      const type = QUERIES[((i - 1) / 2) % QUERIES.length];
      const text = JSON.stringify(o.ok);
      if (!firstAnswer.has(type)) firstAnswer.set(type, text);
      return o.ok !== null && o.ok !== undefined && firstAnswer.get(type) === text;
    });
    // Every event reaches the page before the reply to its emit.
    let eventsMissing = 0;
    let eventsDuplicated = 0;
    for (let i = 0; i < n; i += 2) {
      const times = heard.get(i) || 0;
      if (times === 0) eventsMissing += 1;
      if (times > 1) eventsDuplicated += 1;
    }
    await unlisten();
    result.eventsMissing = eventsMissing;
    result.eventsDuplicated = eventsDuplicated;
    result.eventsStray = [...heard.keys()].filter((k) => !(k >= 0 && k < n && k % 2 === 0)).length;
    return result;
  }

  window.__paneLoad = { greet, modules };
})();
