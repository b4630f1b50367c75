// Control from outside the window: commands the host receives on the desktop's bus
// become the same store operations as the buttons, and what outside readers see of
// the timer is reported to the host whenever it changes (never each second: the host
// counts the time left down itself).
import type { AppRuntime } from "../app-types";
import type { CounterOperations, CounterView } from "../engine/counter-types";
import type { RemoteCommand, RemoteControlPort, StoragePort, TimerReport } from "../platform/ports";
import type { Task } from "../tasks/task-types";

/** Readers on the bus get the start of a long name (the host keeps 1 KiB of it). */
const MAX_REPORTED_TASK_CHARS = 1024;

// By code points, so no half of a surrogate pair is left for the host to refuse.
function shortened(name: string): string {
  return name.length <= MAX_REPORTED_TASK_CHARS
    ? name
    : Array.from(name).slice(0, MAX_REPORTED_TASK_CHARS).join("");
}

/** The page's own key: on, closing the window keeps the program running in the panel. */
export const KEEP_IN_PANEL_KEY = "keepRunningInPanel";

/** Off unless stored as on; any other stored text is off. */
export function readKeepInPanel(storage: StoragePort): boolean {
  try {
    return storage.getItem(KEEP_IN_PANEL_KEY) === "true";
  } catch {
    return false;
  }
}

export function timerReport(counter: CounterView, task: Task, keepInPanel = false): TimerReport {
  return {
    mode: counter.mode,
    running: counter.isRunning,
    remainingSeconds: Math.max(0, counter.minutes * 60 + counter.seconds),
    pomodoroCount: counter.pomodoroCount,
    task: task.id === "" ? "" : shortened(task.name),
    keepInPanel,
  };
}

export function installRemoteControl(
  runtime: AppRuntime,
  counter: CounterOperations & { get(): CounterView },
  remote: RemoteControlPort,
  storage: StoragePort,
): () => void {
  const run = (command: RemoteCommand) =>
    runtime.step(() => {
      switch (command.action) {
        case "toggle":
          counter.toggleRun();
          break;
        case "skip":
          // The host refuses a skip while running; one that raced a start changes
          // nothing, and opens no message box in a window nobody may be looking at.
          if (!counter.get().isRunning) counter.changeMode();
          break;
        case "extend":
          counter.extendPeriod(command.minutes);
          break;
        case "skip-break": {
          // A break that started by itself is paused and left in one step, so no tick
          // or message box comes between; a focus period is never skipped this way.
          const now = counter.get();
          if (now.mode === "Pomodoro") break;
          if (now.isRunning) counter.setIsRunning(false);
          counter.changeMode();
          break;
        }
      }
    });

  const unobserve = runtime.observe("page", {
    // While running the time left moves every second; only a pause, an extension or
    // a new length while paused changes it in a way the host cannot count itself.
    watch: ({ counter: c, tasks }) => [
      c.mode,
      c.isRunning,
      c.pomodoroCount,
      c.extendedMinutes,
      c.isRunning ? -1 : c.minutes * 60 + c.seconds,
      tasks.selectedTask.id,
      tasks.selectedTask.name,
    ],
    respond: ({ counter: c, tasks }) =>
      remote.report(timerReport(c, tasks.selectedTask, readKeepInPanel(storage))),
  });
  // Another window turned the panel setting on or off: this window closes the same way.
  const unsubscribe = storage.subscribe((key) => {
    if (key === KEEP_IN_PANEL_KEY || key === null)
      remote.report(
        timerReport(counter.get(), runtime.snapshot().tasks.selectedTask, readKeepInPanel(storage)),
      );
  });
  const unlisten = remote.listen(run);
  return () => {
    unsubscribe();
    unlisten();
    unobserve();
  };
}
