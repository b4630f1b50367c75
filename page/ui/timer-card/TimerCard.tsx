import { useCounter } from "../hooks";
import { ControlRow } from "./ControlRow";
import { ModeBadge } from "./ModeBadge";
import { ProgressBar } from "./ProgressBar";
import { TimeDisplay } from "./TimeDisplay";
import "./timer-card.css";

/**
 * The card at the centre of the page. It re-renders on every publish, but from one
 * second to the next only the time text and the bar's width change in the document.
 */
export function TimerCard() {
  const counter = useCounter();
  return (
    <article class="timer-card" aria-label="Timer">
      <ProgressBar elapsedSeconds={counter.elapsedSeconds} timers={counter.timers} mode={counter.mode} />
      <ModeBadge mode={counter.mode} />
      <TimeDisplay formattedTime={counter.formattedTime} isRunning={counter.isRunning} />
      <ControlRow isRunning={counter.isRunning} />
    </article>
  );
}
