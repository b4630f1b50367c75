import type { Mode, Timers } from "../../engine/counter-types";
import { t } from "../../runtime/messages";
import { modeName } from "../mode-name";

/**
 * Share of the period gone, in percent, over its planned length plus the minutes it was
 * extended by. Capped at 100: shortening the current period in the settings mid-way
 * would otherwise spill the fill past the card.
 */
export function progressPercent(
  elapsedSeconds: number,
  timers: Timers,
  mode: Mode,
  extendedMinutes = 0,
): number {
  const percent = (100 * elapsedSeconds) / (60 * (timers[mode] + extendedMinutes));
  return Number.isFinite(percent) ? Math.min(100, Math.max(0, percent)) : 0;
}

/** The thin bar along the card's top edge; it grows from the middle to both sides. */
export function ProgressBar(props: {
  elapsedSeconds: number;
  timers: Timers;
  mode: Mode;
  extendedMinutes: number;
}) {
  const width = progressPercent(props.elapsedSeconds, props.timers, props.mode, props.extendedMinutes);
  // The track stands for the whole bar to assistive technology. Whole percents: a
  // screen reader that speaks the bar's changes hears one a percent (15 s of a
  // 25-minute period), not one a second.
  return (
    <>
      <div
        class="progress-track"
        role="progressbar"
        aria-label={t("{mode} progress", { mode: modeName(props.mode) })}
        aria-valuemin={0}
        aria-valuemax={100}
        aria-valuenow={Math.floor(width)}
      />
      <div class="progress-fill" aria-hidden="true" style={{ width: `${width}%` }} />
    </>
  );
}
