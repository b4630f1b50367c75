import { Fragment } from "preact";

/** The time left in large digits; the outline grows in while the timer runs. */
export function TimeDisplay({ formattedTime, isRunning }: { formattedTime: string; isRunning: boolean }) {
  return (
    // A timer is not read out on every change; a reader finds it when asked.
    <div
      class={isRunning ? "time-display running" : "time-display"}
      role="timer"
      aria-live="off"
      aria-atomic="true"
    >
      {/* A new text node each second: WebKitGTK answers a text node edited in place
          with about 0.4 s of 60 Hz display-link wake-ups, a replaced one with none. */}
      <Fragment key={formattedTime}>{formattedTime}</Fragment>
    </div>
  );
}
