'use strict';

// What the program's own pages share: their words, which page-texts.js
// brings from the program in the user's language (the pages hold none of
// their own), and the filling in of the values a page shows in them.
window.__PANE_PAGE__ = (() => {
  const given = window.__PANE_PAGE_TEXTS__ || {};
  const texts = given.texts || {};
  const countdowns = given.countdown || [];
  const rtl = given.dir === 'rtl';
  let rules = null;
  try {
    rules = new Intl.PluralRules(given.lang || 'en');
  } catch (e) {
    rules = null;
  }

  const text = (key) => (typeof texts[key] === 'string' ? texts[key] : '');
  // The program's patterns: %s and %d in order, or numbered (%2$s) where a
  // translation puts them in another order; %% is a percent sign.
  const format = (pattern, ...values) => {
    let next = 0;
    return pattern.replace(/%(?:([1-9][0-9]?)\$)?([sdu%])/g, (all, number, kind) => {
      if (kind === '%' && number === undefined) return '%';
      const index = number !== undefined ? Number(number) - 1 : next++;
      return index < values.length ? String(values[index]) : all;
    });
  };
  // A name or address inside a right-to-left sentence keeps its own order.
  const isolate = (value) => (rtl ? `\u2068${value}\u2069` : value);
  // "Trying again in 4 s." in the form the language gives the number: the
  // program's own for the numbers it gave, else that of a number the
  // language counts alike.
  const countdown = (seconds) => {
    let pattern = countdowns[seconds];
    if (typeof pattern !== 'string' && countdowns.length > 0) {
      const kind = rules ? rules.select(seconds) : 'other';
      pattern = countdowns[countdowns.length - 1];
      for (let n = countdowns.length - 1; n > 1; n -= 1) {
        if (rules && rules.select(n) === kind) {
          pattern = countdowns[n];
          break;
        }
      }
    }
    return format(pattern || '', seconds);
  };
  const fill = () => {
    for (const element of document.querySelectorAll('[data-text]')) {
      element.textContent = text(element.dataset.text);
    }
  };
  return Object.freeze({ text, format, isolate, countdown, fill });
})();
