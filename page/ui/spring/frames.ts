// Animation frames as a small port, so views that animate can be driven frame by
// frame in tests. The default uses the browser's own frame callbacks.
import { createContext } from "preact";

export interface FrameScheduler {
  /** The time base of the frame callbacks, in milliseconds. */
  now(): number;
  request(callback: (time: number) => void): number;
  cancel(handle: number): void;
}

export const browserFrames: FrameScheduler = {
  now: () => performance.now(),
  request: (callback) => requestAnimationFrame(callback),
  cancel: (handle) => cancelAnimationFrame(handle),
};

export const FramesContext = createContext<FrameScheduler>(browserFrames);
