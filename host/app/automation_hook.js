// Test-only observation, built into the automation executable alone: records the
// page's fetches and clip plays in window.fokusariAutomation, so end-to-end tests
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

  // Clips play through Web Audio: bytes fetched, decoded once, then a one-shot
  // source per play. Follow each decoded sound back to the URL its bytes came from.
  const urlOfBytes = new WeakMap();
  const urlOfSound = new WeakMap();
  const contexts = new Set();
  Object.defineProperty(record, "audioStates", {
    enumerable: true,
    get: () => [...contexts].map((context) => context.state),
  });

  const arrayBuffer = Response.prototype.arrayBuffer;
  Response.prototype.arrayBuffer = function () {
    const url = this.url;
    return arrayBuffer.call(this).then((bytes) => {
      urlOfBytes.set(bytes, url);
      return bytes;
    });
  };

  const decode = BaseAudioContext.prototype.decodeAudioData;
  BaseAudioContext.prototype.decodeAudioData = function (bytes, ...rest) {
    contexts.add(this);
    const url = urlOfBytes.get(bytes) ?? "unknown";
    return decode.call(this, bytes, ...rest).then((sound) => {
      urlOfSound.set(sound, url);
      return sound;
    });
  };

  const start = AudioBufferSourceNode.prototype.start;
  AudioBufferSourceNode.prototype.start = function (...args) {
    const state = this.context.state;
    const entry = {
      src: urlOfSound.get(this.buffer) ?? "unknown",
      outcome: state === "running" ? "played" : `context ${state}`,
      ended: false,
    };
    add(record.plays, entry);
    this.addEventListener("ended", () => (entry.ended = true), { once: true });
    return start.apply(this, args);
  };
})();
