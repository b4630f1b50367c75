// Test-only observation, built into the automation executable alone: records the
// page's fetches and media plays in window.fokusariAutomation, so end-to-end tests
// see which clips the page loaded and played without changing the page.
(() => {
  "use strict";
  const record = { fetches: [], plays: [] };
  Object.defineProperty(window, "fokusariAutomation", { value: record });

  const fetch = window.fetch;
  window.fetch = function (input, init) {
    record.fetches.push(String(input instanceof Request ? input.url : input));
    return fetch.call(this, input, init);
  };

  const play = HTMLMediaElement.prototype.play;
  HTMLMediaElement.prototype.play = function () {
    const entry = { src: this.currentSrc || this.src, outcome: "pending", ended: false };
    record.plays.push(entry);
    this.addEventListener("ended", () => (entry.ended = true), { once: true });
    const result = play.call(this);
    result.then(
      () => (entry.outcome = "played"),
      (error) => (entry.outcome = String(error)),
    );
    return result;
  };
})();
