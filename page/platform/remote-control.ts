// Commands from outside the window and the timer state sent back, through the bridge's
// `fokusariControl`. Outside the program (a plain browser) nothing arrives and reports
// go nowhere.
import type { RemoteCommand, RemoteControlPort, TimerReport } from "./ports";

interface BridgeControl {
  listen(handler: ((action: unknown, minutes: unknown) => void) | null): void;
  report(state: TimerReport): void;
}

function bridge(): BridgeControl | null {
  const candidate = (globalThis as { fokusariControl?: BridgeControl }).fokusariControl;
  return candidate && typeof candidate.listen === "function" ? candidate : null;
}

/** The host checks every command; this checks again what reaches the stores. */
export function toRemoteCommand(action: unknown, minutes: unknown): RemoteCommand | null {
  if (action === "toggle" || action === "skip" || action === "skip-break") return { action };
  if (
    action === "extend" &&
    typeof minutes === "number" &&
    Number.isInteger(minutes) &&
    minutes >= 1 &&
    minutes <= 60
  )
    return { action, minutes };
  return null;
}

export function createBrowserRemoteControl(): RemoteControlPort {
  return {
    listen(handler) {
      const host = bridge();
      if (!host) return () => {};
      host.listen((action, minutes) => {
        const command = toRemoteCommand(action, minutes);
        if (command) handler(command);
      });
      return () => host.listen(null);
    },
    report(state) {
      // A report too large for the bridge is refused at once; outside readers then keep
      // the previous state, and the page goes on.
      try {
        bridge()?.report(state);
      } catch {
        /* nothing to tell */
      }
    },
  };
}
