import type { Mode, Timers } from "../../engine/counter-types";

/**
 * Share of the period gone, in percent. Capped at 100: shortening the current
 * period in the settings mid-way would otherwise spill the fill past the card.
 */
export function progressPercent(elapsedSeconds: number, timers: Timers, mode: Mode): number {
  const percent = (100 * elapsedSeconds) / (60 * timers[mode]);
  return Number.isFinite(percent) ? Math.min(100, Math.max(0, percent)) : 0;
}

/** The thin bar along the card's top edge; it grows from the middle to both sides. */
export function ProgressBar(props: { elapsedSeconds: number; timers: Timers; mode: Mode }) {
  const width = progressPercent(props.elapsedSeconds, props.timers, props.mode);
  // Decorative: the timer text says the same to assistive technology.
  return (
    <>
      <div class="progress-track" aria-hidden="true" />
      <div class="progress-fill" aria-hidden="true" style={{ width: `${width}%` }} />
    </>
  );
}
