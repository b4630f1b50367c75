// Test support: animation frames driven by hand.
import type { FrameScheduler } from "./frames";

/** `frame(ms)` moves time on and runs the callbacks requested so far, as one frame. */
export function manualFrames(): FrameScheduler & {
  frame(ms: number): void;
  readonly pending: number;
} {
  let time = 0;
  let nextHandle = 1;
  const callbacks = new Map<number, (time: number) => void>();
  return {
    now: () => time,
    request(callback) {
      const handle = nextHandle++;
      callbacks.set(handle, callback);
      return handle;
    },
    cancel(handle) {
      callbacks.delete(handle);
    },
    frame(ms) {
      time += ms;
      const due = [...callbacks.values()];
      callbacks.clear();
      for (const callback of due) callback(time);
    },
    get pending() {
      return callbacks.size;
    },
  };
}
