// The countdown: one repeating one-second tick while the timer runs, re-armed after
// every publish of either store, and the end of a period on the publish that shows
// 00:00.
import type { ClockPort } from "../platform/ports";
import type { TaskOperations } from "../tasks/task-types";
import type { CounterOperations } from "./counter-types";
import type { Runtime } from "./runtime-types";

export const TICK_MS = 1000;

export function installCountdownDriver(
  runtime: Runtime,
  counter: CounterOperations,
  tasks: Pick<TaskOperations, "addTaskPomodoroCount">,
  clock: ClockPort,
  step: (fn: () => void) => void,
): void {
  // No watch: any publish re-arms, so each second counts from the last publish.
  runtime.observe("driver", {
    respond: ({ counter: record, tasks: taskState }) => {
      if (!record.isRunning) return;
      if (record.isFinished) {
        counter.onFinish();
        // Breaks credit the current task too.
        const { id, name } = taskState.selectedTask;
        if (name !== "") tasks.addTaskPomodoroCount(id);
      }
      // The record armed with is the current one: every change re-arms the tick.
      const { minutes, seconds } = record;
      const handle = clock.setInterval(
        () =>
          step(() => {
            if (seconds === 0) {
              if (minutes !== 0) {
                counter.decreaseCounter();
                counter.setSeconds(59);
              }
            } else {
              counter.decreaseSeconds();
            }
            counter.addElapsedSecond();
          }),
        TICK_MS,
      );
      return () => clock.clearInterval(handle);
    },
  });
}
