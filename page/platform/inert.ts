// Ports that do nothing, for rendering the page's first state at build time: the app
// is never started there, so nothing may be read, written, shown or scheduled.
import type { Ports } from "./ports";

export function createInertPorts(): Ports {
  const nothing = () => {};
  return {
    clock: {
      monotonic: () => 0,
      wallTime: () => 0,
      setTimeout: () => 0,
      clearTimeout: nothing,
      setInterval: () => 0,
      clearInterval: nothing,
    },
    storage: { getItem: () => null, setItem: nothing, subscribe: () => nothing },
    messageBox: { alert: nothing },
    random: { uuid: () => "00000000-0000-4000-8000-000000000000" },
    log: { info: nothing, warn: nothing, error: nothing },
    audio: {
      load: () => ({ play: () => Promise.resolve(), seconds: () => Promise.resolve(0) }),
      forget: nothing,
    },
    notifications: {
      available: false,
      permission: () => "default",
      requestPermission: () => Promise.resolve("default"),
      show: nothing,
    },
    document: {
      setTitle: nothing,
      setLeaveGuard: nothing,
      visible: () => true,
      onVisibilityChange: () => nothing,
    },
    frames: { now: () => 0, request: () => 0, cancel: nothing, reducedMotion: () => false },
    wallClock: { now: () => 0, utcOffsetMinutes: () => 0 },
    history: {
      record: () => Promise.resolve(),
      read: () => Promise.resolve({ periods: [], notice: null, noticeId: null }),
      focusEnds: () => Promise.resolve([]),
      acknowledgeNotice: () => Promise.resolve(),
      exportCsv: () => Promise.resolve({ saved: null }),
    },
    remote: { listen: () => nothing, report: nothing },
    ownSounds: { choose: () => Promise.resolve(null), remove: () => Promise.resolve() },
    sync: {
      available: false,
      connect: () => Promise.resolve([]),
      lists: () => Promise.resolve([]),
      create: () => Promise.resolve({ href: "/", name: "" }),
      sync: () => Promise.resolve({ tasks: [], unreadable: 0, syncedAt: 0, notice: null }),
      stop: () => Promise.resolve(),
    },
  };
}
