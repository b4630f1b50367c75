// Test-only observation, built into the automation executable alone: records the
// page's fetches and media plays in window.fokusariAutomation, so end-to-end tests
// see which clips the page loaded and played without changing the page.
(() => {
  "use strict";
  const record = { fetches: [], plays: [] };
  Object.defineProperty(window, "fokusariAutomation", { value: record });
  // Only the latest entries, so that long runs do not grow the page's memory.
  const keep = 200;
  const add = (list, entry) => {
    list.push(entry);
    if (list.length > keep) list.splice(0, list.length - keep);
  };

  const fetch = window.fetch;
  window.fetch = function (input, init) {
    add(record.fetches, String(input instanceof Request ? input.url : input));
    return fetch.call(this, input, init);
  };

  const play = HTMLMediaElement.prototype.play;
  HTMLMediaElement.prototype.play = function () {
    const entry = { src: this.currentSrc || this.src, outcome: "pending", ended: false };
    add(record.plays, entry);
    this.addEventListener("ended", () => (entry.ended = true), { once: true });
    const result = play.call(this);
    result.then(
      () => (entry.outcome = "played"),
      (error) => (entry.outcome = String(error)),
    );
    return result;
  };
})();
