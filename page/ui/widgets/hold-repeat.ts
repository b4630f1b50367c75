// The press-and-hold of a stepper: a press steps once; held, it steps again 300 ms
// later and then every 50 ms, until released.
import { useEffect, useRef } from "preact/hooks";

import type { TimerHandle } from "../../platform/ports";
import { useApp } from "../hooks";

export const REPEAT_DELAY_MS = 300;
export const REPEAT_EVERY_MS = 50;

export interface HoldRepeat {
  /** Starts repeating `again` (the press's own step is the caller's); false from `again` stops. */
  start(again: () => boolean | void): void;
  stop(): void;
}

export function useHoldRepeat(): HoldRepeat {
  const { clock } = useApp().ports;
  const pending = useRef<{ delay?: TimerHandle; every?: TimerHandle }>({});
  const held = useRef<HoldRepeat>();
  if (!held.current) {
    const stop = () => {
      const { delay, every } = pending.current;
      if (delay !== undefined) clock.clearTimeout(delay);
      if (every !== undefined) clock.clearInterval(every);
      pending.current = {};
    };
    held.current = {
      stop,
      start(again) {
        stop();
        const repeatOnce = () => {
          if (again() === false) stop();
        };
        pending.current.delay = clock.setTimeout(() => {
          pending.current.delay = undefined;
          pending.current.every = clock.setInterval(repeatOnce, REPEAT_EVERY_MS);
          repeatOnce();
        }, REPEAT_DELAY_MS);
      },
    };
  }
  const repeat = held.current;
  useEffect(() => repeat.stop, [repeat]);
  return repeat;
}
