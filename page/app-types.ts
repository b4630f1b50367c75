import type { CounterOperations, CounterView } from "./engine/counter-types";
import type { Runtime } from "./runtime/runtime-types";
import type { TaskSync } from "./sync/task-sync";
import type { Ports } from "./platform/ports";
import type { TaskOperations, TaskState } from "./tasks/task-types";

/**
 * Observers respond after a publish in this fixed order of slots; within a slot, in
 * the order they were registered.
 */
export const OBSERVER_SLOTS = [
  "notificationCue",
  "soundCue",
  "timerCard",
  "driver",
  "page",
  "taskStore",
  "counterStore",
] as const;
export type ObserverSlot = (typeof OBSERVER_SLOTS)[number];

/** What every observer and view sees: the two published records. */
export interface Snapshot {
  counter: CounterView;
  tasks: TaskState;
}

/**
 * The runtime handed to views and cues: observe, subscribe, snapshot and step. Its
 * `subscribe` is held while the page is hidden (see runtime/shown-views.ts).
 */
export type AppRuntime = Runtime<Snapshot, ObserverSlot>;

/** The page's model: both stores on one step runtime, wired to its ports. */
export interface App {
  readonly runtime: AppRuntime;
  readonly counter: CounterOperations & { get(): CounterView };
  readonly tasks: TaskOperations & { get(): TaskState };
  readonly ports: Ports;
  /** Writes each period to the host's history as it ends. */
  readonly history: {
    /** Sends again what the host could not take (read-only folder, full disk). */
    retry(): Promise<void>;
    /** The reasons of the periods the host refused since the last call; each is given once. */
    takeRefusals(): string[];
  };
  /** The task list's sync with a CalDAV list, when the user has connected one. */
  readonly sync: TaskSync;
  /**
   * Runs the start pass: every observer registered so far responds once, in slot
   * order (the stores read their stored values here). Call once, after the
   * side-effect observers are installed; the page calls it right after taking over
   * the pre-rendered document, whose markup shows the records from before this pass.
   */
  start(): void;
}
