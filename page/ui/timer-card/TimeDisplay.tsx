import { replacedText } from "../widgets/replaced-text";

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
      {replacedText(formattedTime)}
    </div>
  );
}
