// Reports each period to the host's history when it ends: by running out (finished)
// or by a skip. A period exists from the first publish that shows it running; one
// that never ran, or counted no second before it was skipped, is not written.
// Writing at the end keeps the history append-only; a period cut short by a close
// or a crash of the page is not written.
//
// A period the host could not take because of its disk stays queued, in order, and
// is sent again later; one the host refused (it will never take it) is dropped, its
// reason kept for the report to show once, and the queue goes on.
import type { CounterView } from "../engine/counter-types";
import type { AppRuntime } from "../app-types";
import {
  HistoryError,
  type HistoryPort,
  type LogPort,
  type PeriodEntry,
  type RandomPort,
  type WallClockPort,
} from "../platform/ports";
import type { Task } from "../tasks/task-types";

interface OpenPeriod {
  key: string;
  mode: CounterView["mode"];
  startedAt: number;
  utcOffsetMinutes: number;
  plannedSeconds: number;
  /** The period's extension when it opened; minutes added later lengthen the plan. */
  extendedMinutes: number;
}

export interface RecorderPorts {
  history: HistoryPort;
  wallClock: WallClockPort;
  random: RandomPort;
  log: LogPort;
}

export interface Recorder {
  /** Sends again what the host could not take (read-only folder, full disk). */
  retry(): Promise<void>;
  /** The reasons of the periods the host refused since the last call; each is given once. */
  takeRefusals(): string[];
}

export function installHistoryRecorder(runtime: AppRuntime, ports: RecorderPorts): Recorder {
  let open: OpenPeriod | null = null;
  let last: { counter: CounterView; task: Task } | null = null;
  // Kept in memory only, until the host takes them; the key makes a repeat harmless.
  const unsent: (PeriodEntry & { key: string })[] = [];
  let refusals: string[] = [];

  const send = async (): Promise<void> => {
    while (unsent.length > 0) {
      const period = unsent[0]!;
      try {
        await ports.history.record(period);
      } catch (error) {
        if (!(error instanceof HistoryError && error.refused)) {
          ports.log.warn("The period could not be written to the history:", String(error));
          return;
        }
        // Another send may have met the same refusal meanwhile: report it once.
        if (unsent[0] !== period) continue;
        unsent.shift();
        ports.log.warn("The history refused a period:", error.message);
        refusals.push(error.message);
        continue;
      }
      // Another send may have taken it meanwhile.
      if (unsent[0] === period) unsent.shift();
    }
  };

  const close = (ended: { counter: CounterView; task: Task }) => {
    const period = open;
    open = null;
    if (!period || ended.counter.elapsedSeconds <= 0) return;
    unsent.push({
      key: period.key,
      mode: period.mode,
      startedAt: period.startedAt,
      endedAt: Math.max(period.startedAt, ports.wallClock.now()),
      utcOffsetMinutes: period.utcOffsetMinutes,
      plannedSeconds: period.plannedSeconds + (ended.counter.extendedMinutes - period.extendedMinutes) * 60,
      countedSeconds: ended.counter.elapsedSeconds,
      outcome: ended.counter.isFinished ? "finished" : "skipped",
      // The task selected when the period ended: the one a finished period credits.
      taskId: ended.task.id,
      taskName: ended.task.id === "" ? "" : ended.task.name,
    });
    void send();
  };

  runtime.observe("page", {
    watch: (snapshot) => [snapshot.counter, snapshot.tasks.selectedTask],
    respond: (snapshot) => {
      const counter = snapshot.counter;
      if (open && last && counter.mode !== open.mode) close(last);
      if (!open && counter.isRunning) {
        const startedAt = ports.wallClock.now();
        open = {
          key: ports.random.uuid(),
          mode: counter.mode,
          startedAt,
          utcOffsetMinutes: ports.wallClock.utcOffsetMinutes(startedAt),
          plannedSeconds: (counter.timers[counter.mode] + counter.extendedMinutes) * 60,
          extendedMinutes: counter.extendedMinutes,
        };
      }
      last = { counter, task: snapshot.tasks.selectedTask };
    },
  });

  return {
    retry: send,
    takeRefusals: () => {
      const taken = refusals;
      refusals = [];
      return taken;
    },
  };
}
