// The real adapters. With audio.ts, notifications.ts, history.ts and own-sounds.ts, the only modules
// that touch browser globals (the list of .dependency-cruiser.cjs's rule
// "real-adapters-only-in-main"); main.tsx is the only caller.
import { createBrowserAudio, createHostAudio } from "./audio";
import { createBrowserHistory, createBrowserWallClock } from "./history";
import { createBrowserOwnSounds } from "./own-sounds";
import { createBrowserSync } from "./sync";
import { createBrowserRemoteControl } from "./remote-control";
import { createBrowserNotifications } from "./notifications";
import type {
  HostLanguagePort,
  ClockPort,
  DocumentPort,
  FramesPort,
  LogPort,
  MessageBoxPort,
  Ports,
  RandomPort,
  StoragePort,
} from "./ports";

export function createBrowserClock(): ClockPort {
  return {
    // Stops while the machine sleeps and ignores changes of the system time.
    monotonic: () => performance.now(),
    wallTime: () => Date.now(),
    setTimeout: (fn, ms) => window.setTimeout(fn, ms),
    clearTimeout: (handle) => window.clearTimeout(handle),
    setInterval: (fn, ms) => window.setInterval(fn, ms),
    clearInterval: (handle) => window.clearInterval(handle),
  };
}

/** Local storage; when it is unavailable (blocked, full) reads give nothing and writes throw. */
export function createBrowserStorage(): StoragePort {
  const area = (): Storage | null => {
    try {
      return window.localStorage;
    } catch {
      return null;
    }
  };
  return {
    getItem(key) {
      try {
        return area()?.getItem(key) ?? null;
      } catch {
        return null;
      }
    },
    setItem(key, value) {
      const storage = area();
      if (!storage) throw new Error("local storage is not available");
      // A full storage throws; the callers log it and go on.
      storage.setItem(key, value);
    },
    subscribe(listener) {
      // The platform raises the event only in the other documents of the origin,
      // and only when a text changed.
      const onStorage = (event: StorageEvent) => {
        // Session storage raises the same event; only local storage is ours.
        if (event.storageArea !== null && event.storageArea !== area()) return;
        listener(event.key);
      };
      window.addEventListener("storage", onStorage);
      return () => window.removeEventListener("storage", onStorage);
    },
  };
}

export function createBrowserMessageBox(): MessageBoxPort {
  // The host's bridge replaces alert with its native, non-blocking message box.
  return { alert: (text) => window.alert(text) };
}

function uuidFromBytes(bytes: Uint8Array): string {
  bytes[6] = (bytes[6]! & 0x0f) | 0x40;
  bytes[8] = (bytes[8]! & 0x3f) | 0x80;
  const hex = Array.from(bytes, (b) => b.toString(16).padStart(2, "0")).join("");
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}

export function createBrowserRandom(): RandomPort {
  return {
    uuid() {
      if (typeof crypto.randomUUID === "function") return crypto.randomUUID().toLowerCase();
      return uuidFromBytes(crypto.getRandomValues(new Uint8Array(16)));
    },
  };
}

export function createBrowserLog(): LogPort {
  return {
    info: (...args) => console.info(...args),
    warn: (...args) => console.warn(...args),
    error: (...args) => console.error(...args),
  };
}

export const LEAVE_PAGE_PROMPT = "Are you sure you want to leave the page?";

export function createBrowserDocument(): DocumentPort {
  const onBeforeUnload = (event: BeforeUnloadEvent) => {
    event.preventDefault();
    // Some engines ask only when a return value is set; most show their own wording.
    event.returnValue = LEAVE_PAGE_PROMPT;
  };
  let guarded = false;
  return {
    setTitle: (title) => {
      document.title = title;
    },
    setLeaveGuard(active) {
      if (active === guarded) return;
      guarded = active;
      if (active) window.addEventListener("beforeunload", onBeforeUnload);
      else window.removeEventListener("beforeunload", onBeforeUnload);
    },
    visible: () => document.visibilityState !== "hidden",
    onVisibilityChange(listener) {
      const onChange = () => listener();
      document.addEventListener("visibilitychange", onChange);
      return () => document.removeEventListener("visibilitychange", onChange);
    },
  };
}

export function createBrowserFrames(): FramesPort {
  return {
    now: () => performance.now(),
    request: (callback) => requestAnimationFrame(callback),
    cancel: (handle) => cancelAnimationFrame(handle),
    reducedMotion: () => window.matchMedia?.("(prefers-reduced-motion: reduce)").matches ?? false,
  };
}

/** The bridge's `fokusariLanguage`; outside the program (a plain browser) choices go nowhere. */
export function createBrowserHostLanguage(): HostLanguagePort {
  return {
    choose(choice) {
      const host = (globalThis as { fokusariLanguage?: HostLanguagePort }).fokusariLanguage;
      if (host && typeof host.choose === "function") host.choose(choice);
    },
  };
}

/** `t`: the page's texts in its language, for the few texts an adapter makes itself. */
export function createBrowserPorts(t?: (source: string) => string): Ports {
  return {
    clock: createBrowserClock(),
    storage: createBrowserStorage(),
    messageBox: createBrowserMessageBox(),
    random: createBrowserRandom(),
    log: createBrowserLog(),
    audio:
      typeof FOKUSARI_SOUND_IN_HOST !== "undefined" && FOKUSARI_SOUND_IN_HOST
        ? createHostAudio()
        : createBrowserAudio(),
    notifications: createBrowserNotifications(),
    document: createBrowserDocument(),
    frames: createBrowserFrames(),
    wallClock: createBrowserWallClock(),
    history: createBrowserHistory(t),
    remote: createBrowserRemoteControl(),
    hostLanguage: createBrowserHostLanguage(),
    ownSounds: createBrowserOwnSounds(),
    sync: createBrowserSync(t),
  };
}
