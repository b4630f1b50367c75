import { useContext } from "preact/hooks";

import type { ClockPort } from "../../platform/ports";
import { AppContext } from "../hooks";

const windowClock: ClockPort = {
  now: () => Date.now(),
  setTimeout: (fn, ms) => window.setTimeout(fn, ms),
  clearTimeout: (handle) => window.clearTimeout(handle),
  setInterval: (fn, ms) => window.setInterval(fn, ms),
  clearInterval: (handle) => window.clearInterval(handle),
};

/** The app's clock when there is one (tests run it by hand), else the window's timers. */
export function useClock(): ClockPort {
  return useContext(AppContext)?.ports.clock ?? windowClock;
}
