import { useEffect } from "preact/hooks";

import { useApp, useSelected } from "../hooks";
import { ControlRow } from "./ControlRow";
import { ModeBadge } from "./ModeBadge";
import { ProgressBar } from "./ProgressBar";
import { listenForSpace } from "./space-key";
import { TimeDisplay } from "./TimeDisplay";
import "./timer-card.css";
import { t } from "../../runtime/messages";

/**
 * The card at the centre of the page. A tick redraws only the bar and the time, each
 * subscribed to what it shows; the card itself follows the mode and play state.
 */
export function TimerCard() {
  const app = useApp();
  useEffect(() => listenForSpace(document, () => app.counter.toggleRun()), [app]);
  const { mode, isRunning } = useSelected(({ counter }) => ({
    mode: counter.mode,
    isRunning: counter.isRunning,
  }));
  return (
    <article class="timer-card" aria-label={t("Timer")}>
      <CardProgress />
      <ModeBadge mode={mode} />
      <CardTime />
      <ControlRow isRunning={isRunning} />
    </article>
  );
}

function CardProgress() {
  const props = useSelected(({ counter }) => ({
    elapsedSeconds: counter.elapsedSeconds,
    timers: counter.timers,
    mode: counter.mode,
    extendedMinutes: counter.extendedMinutes,
  }));
  return <ProgressBar {...props} />;
}

function CardTime() {
  const props = useSelected(({ counter }) => ({
    formattedTime: counter.formattedTime,
    isRunning: counter.isRunning,
  }));
  return <TimeDisplay {...props} />;
}
