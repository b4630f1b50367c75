// Page-facing half of the host bridge, run before any script of the page. It replaces
// alert() and Notification; requests go to the isolated half as DOM events, answers
// come back as calls of one-shot functions window._<n> that the host runs.
(() => {
  "use strict";
  // Taken now, before the page can replace any of them.
  const doc = document;
  const dispatchEvent = EventTarget.prototype.dispatchEvent;
  const CustomEventType = CustomEvent;
  const stringify = JSON.stringify;
  const charCodeAt = String.prototype.charCodeAt;
  const slice = String.prototype.slice;
  const freeze = Object.freeze;
  const defineProperty = Object.defineProperty;
  const getRandomValues = Crypto.prototype.getRandomValues.bind(crypto);
  const PromiseType = Promise;
  const ErrorType = Error;
  const encoder = new TextEncoder();
  const encode = TextEncoder.prototype.encode;
  // The host drops longer messages unread (max_bridge_message_bytes), which would leave
  // the caller waiting for ever: refuse them here, where the caller hears of it.
  const maxMessageBytes = 64 * 1024;
  // A call of the Sync module carries the task list: it alone may be larger
  // (max_sync_message_bytes).
  const maxSyncMessageBytes = 8 * 1024 * 1024;

  // Requests wait here until the host half listens (see host_world.js).
  let hostListening = false;
  const waiting = [];
  const deliver = (text) => {
    dispatchEvent.call(doc, new CustomEventType("fokusari-bridge-request", { detail: text }));
  };
  doc.addEventListener(
    "fokusari-bridge-ready",
    () => {
      if (hostListening) return;
      hostListening = true;
      for (const text of waiting.splice(0)) deliver(text);
    },
    true,
  );
  // A lone UTF-16 surrogate is no character: JSON.stringify writes it as an escape the
  // host's parser refuses. Each becomes U+FFFD here, pairs are kept.
  const wellFormed = (key, value) => {
    if (typeof value !== "string") return value;
    let out = "";
    let from = 0;
    for (let i = 0; i < value.length; i++) {
      const unit = charCodeAt.call(value, i);
      if (unit < 0xd800 || unit > 0xdfff) continue;
      if (unit <= 0xdbff && i + 1 < value.length) {
        const next = charCodeAt.call(value, i + 1);
        if (next >= 0xdc00 && next <= 0xdfff) {
          i++;
          continue;
        }
      }
      out += slice.call(value, from, i) + "\uFFFD";
      from = i + 1;
    }
    return from === 0 ? value : out + slice.call(value, from);
  };
  const send = (message, limit = maxMessageBytes) => {
    const text = stringify(message, wellFormed);
    if (text.length * 3 > limit && encode.call(encoder, text).length > limit) {
      throw new ErrorType("Request too large for the host");
    }
    if (hostListening) deliver(text);
    else waiting.push(text);
  };
  dispatchEvent.call(doc, new CustomEventType("fokusari-bridge-hello"));

  const randomId = () => getRandomValues(new Uint32Array(1))[0];
  const freeId = (taken) => {
    for (;;) {
      const id = randomId();
      if (id !== taken && !("_" + id in window)) return id;
    }
  };

  // One request to a host module; exactly one of the two functions runs, once.
  const invoke = (message, module = "Notification") =>
    new PromiseType((resolve, reject) => {
      const callback = freeId(-1);
      const error = freeId(callback);
      const settle = (action) => (value) => {
        delete window["_" + callback];
        delete window["_" + error];
        action(value);
      };
      window["_" + callback] = settle(resolve);
      window["_" + error] = settle(reject);
      try {
        send(
          { cmd: "invoke", callback, error, module, message },
          module === "Sync" ? maxSyncMessageBytes : maxMessageBytes,
        );
      } catch (failure) {
        settle(reject)(failure);
      }
    });

  let permission = "default";
  const setPermission = (value) => {
    if (value === "default" || value === "granted" || value === "denied") permission = value;
  };

  function Notification(title, options) {
    if (new.target === undefined) {
      throw new TypeError("Notification constructor: 'new' is required");
    }
    const request = options !== null && typeof options === "object" ? options : {};
    request.title = title;
    freeze(request);
    // The answer is not waited for; a refusal surfaces as an unhandled rejection.
    invoke({ cmd: "notification", options: request });
    return {};
  }
  defineProperty(Notification, "permission", {
    enumerable: true,
    configurable: false,
    get: () => permission,
    set: () => {
      throw new Error("Readonly property");
    },
  });
  defineProperty(Notification, "requestPermission", {
    enumerable: true,
    writable: true,
    configurable: true,
    value: function requestPermission() {
      return invoke({ cmd: "requestNotificationPermission" }).then((answer) => {
        setPermission(answer);
        return answer;
      });
    },
  });
  defineProperty(window, "Notification", { value: Notification, writable: true, configurable: true });

  // The period history kept by the host: record, read and export requests, each
  // answered through a promise; the host checks every field.
  defineProperty(window, "fokusariHistory", {
    value: freeze({ call: (message) => invoke(message, "History") }),
    writable: false,
    configurable: false,
  });

  // The user's own sound files: the host opens its file chooser and answers the name of
  // the copy it made, or removes a copy; the page never names a path.
  defineProperty(window, "fokusariSounds", {
    value: freeze({ call: (message) => invoke(message, "Sounds") }),
    writable: false,
    configurable: false,
  });

  // The task list sync: each call answered through a promise, refused with {reason}.
  defineProperty(window, "fokusariSync", {
    value: freeze({ call: (message) => invoke(message, "Sync") }),
    writable: false,
    configurable: false,
  });

  // Control from outside the window: the host delivers commands from the desktop's bus
  // (dropped until the page listens), and the page reports the timer's state, unanswered.
  let controlListener = null;
  defineProperty(window, "fokusariControl", {
    value: freeze({
      listen: (handler) => {
        controlListener = typeof handler === "function" ? handler : null;
      },
      deliver: (action, minutes) => {
        if (controlListener) controlListener(action, minutes);
      },
      report: (state) => send({ cmd: "timerState", state }),
    }),
    writable: false,
    configurable: false,
  });

  // The user's language, kept by the host for the web engine's next start; unanswered.
  defineProperty(window, "fokusariLanguage", {
    value: freeze({ choose: (choice) => send({ cmd: "language", choice }) }),
    writable: false,
    configurable: false,
  });

  // Returns at once: the host shows the text in its own modal message box.
  defineProperty(window, "alert", {
    value: function alert(message) {
      send({ cmd: "messageBox", text: arguments.length === 0 ? "" : String(message) });
    },
    writable: true,
    configurable: true,
  });

  invoke({ cmd: "isNotificationPermissionGranted" }).then(
    (granted) => setPermission(granted === true ? "granted" : granted === false ? "denied" : "default"),
    () => {},
  );
})();
