import type { Snapshot } from "../../app-types";
import { t } from "../../runtime/messages";

export const LOADING_TITLE = "Fokusari";

/** The live title: the time left, then the current task or what the period is for. */
export function liveTitle({ counter, tasks }: Snapshot): string {
  const message =
    tasks.selectedTask.id !== ""
      ? tasks.selectedTask.name
      : counter.mode === "Pomodoro"
        ? t("Time to focus!")
        : t("Time for a break!");
  return `${counter.formattedTime} | ${message}`;
}
