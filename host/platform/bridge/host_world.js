// Host-facing half of the bridge, run in the bridge's own script world. Only this
// world sees the message handler, so frames of other origins (which never get this
// script) cannot reach the host. Requests arrive from the page world as DOM events.
(() => {
  "use strict";
  const handler = window.webkit.messageHandlers.fokusariBridge;
  const doc = document;
  doc.addEventListener(
    "fokusari-bridge-request",
    (event) => {
      if (typeof event.detail === "string") handler.postMessage(event.detail);
    },
    true,
  );
  // The two halves start in no fixed order (on a reload the page half runs first), so
  // the page half holds its requests until this half says it listens: once now, in
  // case the page half is already there, and in answer to its greeting otherwise.
  const announce = () => doc.dispatchEvent(new CustomEvent("fokusari-bridge-ready"));
  doc.addEventListener("fokusari-bridge-hello", announce, true);
  announce();
})();
