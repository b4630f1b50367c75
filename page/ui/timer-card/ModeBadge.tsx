import { useEffect, useReducer, useRef, useState } from "preact/hooks";

import type { Mode } from "../../engine/counter-types";
import { useApp } from "../hooks";
import { Icon } from "../icons";
import { BadgeTransition } from "./badge-transition";
import { modeName } from "../mode-name";

/**
 * The pill that names the period. On a change of mode the old badge rises and fades
 * while the new one fades in; frames are requested only while something moves, and
 * never under reduced motion.
 */
export function ModeBadge({ mode }: { mode: Mode }) {
  const { frames } = useApp().ports;
  const [transition] = useState(() => new BadgeTransition());
  const [, redraw] = useReducer((n: number) => n + 1, 0);
  const loop = useRef<{ handle: number | null; last: number }>({ handle: null, last: 0 });

  // Idempotent for an unchanged mode, so it may run on every render.
  transition.show(mode);
  // Asked for less motion: the badges take their places at once, as the other
  // movements of the page do (colour fades stay).
  if (frames.reducedMotion()) transition.finish();

  useEffect(() => {
    const state = loop.current;
    if (!transition.moving || state.handle !== null) return;
    const onFrame = (time: number) => {
      transition.advance(time - state.last);
      state.last = time;
      state.handle = transition.moving ? frames.request(onFrame) : null;
      redraw(undefined);
    };
    state.last = frames.now();
    state.handle = frames.request(onFrame);
  }, [mode, frames, transition]);

  useEffect(
    () => () => {
      const state = loop.current;
      if (state.handle !== null) frames.cancel(state.handle);
      state.handle = null;
    },
    [frames],
  );

  return (
    // Polite: a new badge is announced once, when it is added.
    <div class="mode-badge-holder" aria-live="polite">
      {transition.looks().map((look) => (
        <div
          key={look.mode}
          class="mode-badge-layer"
          aria-hidden={look.leaving ? "true" : undefined}
          style={{
            opacity: String(look.opacity),
            transform: look.transform,
            zIndex: String(look.zIndex),
          }}
        >
          <div class="mode-badge">
            <span class="mode-badge-icon">
              <Icon name={look.mode === "Pomodoro" ? "Brain" : "Coffee"} size={24} />
            </span>
            <span class="mode-badge-label">{modeName(look.mode)}</span>
          </div>
        </div>
      ))}
    </div>
  );
}
