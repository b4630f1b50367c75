// Host-facing half of the bridge, run in the bridge's own script world. Only this
// world sees the message handler, so frames of other origins (which never get this
// script) cannot reach the host. Requests arrive from the page world as DOM events.
(() => {
  "use strict";
  const handler = window.webkit.messageHandlers.fokusariBridge;
  document.addEventListener(
    "fokusari-bridge-request",
    (event) => {
      if (typeof event.detail === "string") handler.postMessage(event.detail);
    },
    true,
  );
})();
