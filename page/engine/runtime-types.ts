import type { CounterView } from "./counter-types";
import type { TaskState } from "../tasks/task-types";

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

/** What every observer sees: the two published records. */
export interface Snapshot {
  counter: CounterView;
  tasks: TaskState;
}

export interface Observer {
  /**
   * The values watched; the observer responds when any of them changed by identity
   * since its last response. Omit to respond after every publish of either store.
   */
  watch?(snapshot: Snapshot): readonly unknown[];
  /** May return a cleanup, run before this observer's next response (or on removal). */
  respond(snapshot: Snapshot): void | (() => void);
}

export interface Runtime {
  /**
   * Registers an observer. It responds once at once (in a step of its own when no
   * step is running, otherwise in the current pass) and then as described above.
   * Returns the unregistration, which runs the pending cleanup.
   */
  observe(slot: ObserverSlot, observer: Observer): () => void;
  /** Views: called after each publish, after the pass, with the published records. */
  subscribe(listener: (snapshot: Snapshot) => void): () => void;
  snapshot(): Snapshot;
  /**
   * Runs `fn` as one step: operations called inside it are applied together and
   * published once. Inside a running step it simply joins that step.
   */
  step?<T>(fn: () => T): T;
}
