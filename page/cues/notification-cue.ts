// Announces the end of a focus period or a short break with a desktop notification.
import type { App } from "../app-types";
import { nextMode } from "../engine/counter-store";
import type { CounterView } from "../engine/counter-types";
import type { LogPort, NotificationButton, NotificationPort } from "../platform/ports";
import { t } from "../runtime/messages";

export const NOTIFICATION_TITLE = "Fokusari";
export const NOTIFICATION_ICON = "/favicon-focus-128x128.png";

/**
 * What to announce when the period shown by `counter` has just run out, or null.
 * The break is named by the same rule the mode change then applies to this
 * record, so the text always matches the period that follows.
 */
export function periodEndMessage(counter: CounterView): string | null {
  if (counter.mode === "Long Break") return null;
  switch (nextMode(counter)) {
    case "Long Break":
      return t("Time for a long break!");
    case "Short Break":
      return t("Time for a short break!");
    case "Pomodoro":
      return t("Time to focus!");
  }
}

/**
 * The buttons that fit the end of the period shown by `counter`: start the next period
 * when it will wait paused, and after focus lengthen the break that waits; a break that
 * starts by itself can be skipped. A focus period that starts by itself gets none.
 */
export function periodEndButtons(counter: CounterView): NotificationButton[] {
  if (counter.mode === "Pomodoro")
    return counter.autoStartBreaks ? ["skip-break"] : ["start-break", "extend-break"];
  return counter.autoStartPomodoros ? [] : ["start-focus"];
}

/** Asks for permission unless the interface is missing or the user said no for good. */
export function askNotificationPermission(notifications: NotificationPort, log: LogPort): void {
  if (!notifications.available || notifications.permission() === "denied") return;
  // Nobody waits for the answer; the interface keeps it as its permission state.
  notifications.requestPermission().catch((error: unknown) => log.error(error));
}

/** Shows the notification only when it is allowed; a failure never stops the timer. */
export function raiseNotification(
  notifications: NotificationPort,
  log: LogPort,
  title: string,
  body: string,
  buttons: NotificationButton[] = [],
): void {
  if (!notifications.available || notifications.permission() !== "granted") return;
  try {
    notifications.show(
      title,
      buttons.length > 0 ? { body, icon: NOTIFICATION_ICON, buttons } : { body, icon: NOTIFICATION_ICON },
    );
  } catch (error) {
    log.error(error);
  }
}

/** Three responses to the Counter store, in this order within the cue's slot. */
export function installNotificationCue(app: App): void {
  const { runtime, ports } = app;
  const { notifications, log } = ports;

  // Once, when the page starts: an empty watch list never changes again.
  runtime.observe("notificationCue", {
    watch: () => [],
    respond: () => askNotificationPermission(notifications, log),
  });

  // Every start or resume, by the play button or by auto-start.
  runtime.observe("notificationCue", {
    watch: ({ counter }) => [counter.isRunning],
    respond: ({ counter }) => {
      if (counter.isRunning) askNotificationPermission(notifications, log);
    },
  });

  // The publish that shows 00:00 still carries the mode that ended and its count.
  runtime.observe("notificationCue", {
    watch: ({ counter }) => [counter.isFinished, counter.mode, counter.timers, counter.pomodoroCount],
    respond: ({ counter }) => {
      if (!counter.isFinished) return;
      const body = periodEndMessage(counter);
      if (body !== null)
        raiseNotification(notifications, log, NOTIFICATION_TITLE, body, periodEndButtons(counter));
    },
  });
}
