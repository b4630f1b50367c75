// The step runtime: both stores, their queued actions and the ordered observer pass.
//
// A step is one user event, one timer callback or one pass of observer responses.
// Dispatches inside a step are only queued; when the step ends they are applied in
// dispatch order, every store whose record changed publishes once, and the observers
// respond in slot order. Dispatches made by that pass form the next step.
import type { LogPort } from "../platform/ports";
import type { Observer, ObserverSlot, Runtime, Snapshot } from "./runtime-types";
import { OBSERVER_SLOTS } from "./runtime-types";

export type StoreName = "counter" | "tasks";

/** Any action of either store; the reducers narrow it by its type string. */
export interface AnyAction {
  type: string;
  payload?: unknown;
}

/** A pure reducer: returns the same record for an action it does not know. */
export type Reducer<S> = (state: S, action: AnyAction) => S;

export interface StoreSpec<S, V> {
  initial: S;
  reduce: Reducer<S>;
  /** What readers see of a record (derived values added on publish). */
  view(state: S): V;
}

export interface Kernel extends Runtime {
  dispatch(store: StoreName, action: AnyAction): void;
  /** Runs `fn` as one step; inside a running step it simply joins that step. */
  step<T>(fn: () => T): T;
  /** The start pass: every observer registered so far responds once. */
  start(): void;
  readonly started: boolean;
}

// A chain of steps this long means observers keep feeding each other: stop it
// rather than freeze the page.
export const MAX_STEPS_PER_EVENT = 1000;

interface Entry {
  slot: number;
  observer: Observer;
  watched: readonly unknown[] | undefined;
  cleanup: (() => void) | undefined;
  /** Registered before start: waits for the start pass. */
  waiting: boolean;
}

function sameValues(a: readonly unknown[] | undefined, b: readonly unknown[]): boolean {
  if (!a || a.length !== b.length) return false;
  return a.every((value, i) => Object.is(value, b[i]));
}

export function createKernel(
  stores: {
    counter: StoreSpec<unknown, Snapshot["counter"]>;
    tasks: StoreSpec<unknown, Snapshot["tasks"]>;
  },
  log: LogPort,
): Kernel {
  const states: Record<StoreName, unknown> = {
    counter: stores.counter.initial,
    tasks: stores.tasks.initial,
  };
  let published: Snapshot = {
    counter: stores.counter.view(states.counter),
    tasks: stores.tasks.view(states.tasks),
  };

  const queue: Array<{ store: StoreName; action: AnyAction }> = [];
  const entries: Entry[] = [];
  const listeners = new Set<(snapshot: Snapshot) => void>();
  let inStep = false;
  let started = false;

  function guard(what: string, fn: () => void): void {
    try {
      fn();
    } catch (error) {
      // One failing observer must not stop the others or the clock.
      log.error(`${what} failed:`, error);
    }
  }

  function respond(entry: Entry, snapshot: Snapshot): void {
    guard("observer", () => {
      const cleanup = entry.observer.respond(snapshot);
      entry.cleanup = typeof cleanup === "function" ? cleanup : undefined;
    });
  }

  function runCleanup(entry: Entry): void {
    const cleanup = entry.cleanup;
    entry.cleanup = undefined;
    if (cleanup) guard("observer cleanup", cleanup);
  }

  function watchOf(entry: Entry, snapshot: Snapshot): readonly unknown[] | undefined {
    if (!entry.observer.watch) return undefined;
    try {
      return entry.observer.watch(snapshot);
    } catch (error) {
      log.error("observer watch failed:", error);
      return entry.watched;
    }
  }

  /** One pass over the observers; `all` makes every one respond (start pass). */
  function pass(snapshot: Snapshot, all: boolean): void {
    const due: Entry[] = [];
    for (const entry of entries) {
      if (entry.waiting && !all) continue;
      const values = watchOf(entry, snapshot);
      const changed = all || values === undefined || !sameValues(entry.watched, values);
      entry.waiting = false;
      if (values !== undefined) entry.watched = values;
      if (changed) due.push(entry);
    }
    for (const entry of due) runCleanup(entry);
    for (const entry of due) {
      // An observer removed by an earlier response in this pass no longer responds.
      if (entries.includes(entry)) respond(entry, snapshot);
    }
  }

  /** Applies the queued actions; true when a store published. */
  function applyQueued(): boolean {
    const actions = queue.splice(0);
    const changed = new Set<StoreName>();
    for (const { store, action } of actions) {
      const before = states[store];
      const after = stores[store].reduce(before, action);
      if (after !== before) {
        states[store] = after;
        changed.add(store);
      }
    }
    if (changed.size === 0) return false;
    published = {
      counter: changed.has("counter") ? stores.counter.view(states.counter) : published.counter,
      tasks: changed.has("tasks") ? stores.tasks.view(states.tasks) : published.tasks,
    };
    return true;
  }

  function settle(): void {
    let steps = 0;
    while (queue.length > 0) {
      if (++steps > MAX_STEPS_PER_EVENT) {
        log.error(`runtime: more than ${MAX_STEPS_PER_EVENT} steps in a row; dropped`, queue.splice(0));
        return;
      }
      if (!applyQueued()) continue;
      const snapshot = published;
      if (started) pass(snapshot, false);
      for (const listener of [...listeners]) guard("subscriber", () => listener(snapshot));
    }
  }

  function step<T>(fn: () => T): T {
    if (inStep) return fn();
    inStep = true;
    try {
      return fn();
    } finally {
      // What was dispatched before a failure still applies, as it would in an event handler.
      try {
        settle();
      } finally {
        inStep = false;
      }
    }
  }

  function insert(entry: Entry): void {
    // Keep the list sorted by slot, then by registration.
    let at = entries.length;
    while (at > 0 && entries[at - 1]!.slot > entry.slot) at--;
    entries.splice(at, 0, entry);
  }

  return {
    get started() {
      return started;
    },
    dispatch(store, action) {
      if (inStep) {
        queue.push({ store, action });
      } else {
        step(() => queue.push({ store, action }));
      }
    },
    step,
    start() {
      if (started) {
        log.warn("runtime: start() called more than once");
        return;
      }
      started = true;
      step(() => pass(published, true));
    },
    observe(slot: ObserverSlot, observer: Observer) {
      const slotIndex = OBSERVER_SLOTS.indexOf(slot);
      if (slotIndex < 0) throw new Error(`unknown observer slot ${String(slot)}`);
      const entry: Entry = {
        slot: slotIndex,
        observer,
        watched: undefined,
        cleanup: undefined,
        waiting: !started,
      };
      insert(entry);
      if (started) {
        step(() => {
          entry.watched = watchOf(entry, published);
          respond(entry, published);
        });
      }
      return () => {
        const at = entries.indexOf(entry);
        if (at < 0) return;
        entries.splice(at, 1);
        runCleanup(entry);
      };
    },
    subscribe(listener) {
      // A wrapper per call, so the same function subscribed twice unsubscribes once each.
      const own = (snapshot: Snapshot) => listener(snapshot);
      listeners.add(own);
      return () => void listeners.delete(own);
    },
    snapshot: () => published,
  };
}
