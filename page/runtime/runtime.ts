// The step runtime: the stores, their queued actions and the ordered observer pass.
//
// A step is one user event, one timer callback or one pass of observer responses.
// Dispatches inside a step are only queued; when the step ends they are applied in
// dispatch order, every store whose record changed publishes once, and the observers
// respond in slot order. Dispatches made by that pass form the next step.
import type { LogPort } from "../platform/ports";
import type { AnyAction, Observer, Reducer, Runtime } from "./runtime-types";

export interface StoreSpec<S, V> {
  initial: S;
  reduce: Reducer<S>;
  /** What readers see of a record (derived values added on publish). */
  view(state: S): V;
}

/** One store spec for each member of the published records `P`. */
export type StoreSpecs<P> = { [K in keyof P]: StoreSpec<unknown, P[K]> };

/** The runtime as its owner sees it: views and observers get only `Runtime`. */
export interface StepRuntime<P, Slot extends string = string> extends Runtime<P, Slot> {
  dispatch(store: keyof P, action: AnyAction): void;
  /** The start pass: every observer registered so far responds once. */
  start(): void;
  readonly started: boolean;
}

// A chain of steps this long means observers keep feeding each other: stop it
// rather than freeze the page.
export const MAX_STEPS_PER_EVENT = 1000;

interface EntryOf<P> {
  slot: number;
  observer: Observer<P>;
  watched: readonly unknown[] | undefined;
  cleanup: (() => void) | undefined;
  /** Registered before start: waits for the start pass. */
  waiting: boolean;
}

function sameValues(a: readonly unknown[] | undefined, b: readonly unknown[]): boolean {
  if (!a || a.length !== b.length) return false;
  return a.every((value, i) => Object.is(value, b[i]));
}

/**
 * The runtime over the given stores. Observers respond in the order of `slots`; within
 * a slot, in the order they were registered.
 */
export function createStepRuntime<P extends object, Slot extends string>(
  stores: StoreSpecs<P>,
  slots: readonly Slot[],
  log: LogPort,
): StepRuntime<P, Slot> {
  type Snapshot = P;
  type Entry = EntryOf<P>;
  const names = Object.keys(stores) as Array<keyof P>;
  const states = new Map<keyof P, unknown>(names.map((name) => [name, stores[name].initial]));
  const viewOf = (name: keyof P) => stores[name].view(states.get(name));
  let published = Object.fromEntries(names.map((name) => [name, viewOf(name)])) as Snapshot;

  const queue: Array<{ store: keyof P; action: AnyAction }> = [];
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
    const changed = new Set<keyof P>();
    for (const { store, action } of actions) {
      const before = states.get(store);
      const after = stores[store].reduce(before, action);
      if (after !== before) {
        states.set(store, after);
        changed.add(store);
      }
    }
    if (changed.size === 0) return false;
    // A store that did not change keeps its published record (same identity).
    const next = { ...published };
    for (const name of changed) next[name] = viewOf(name);
    published = next;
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
    observe(slot: Slot, observer: Observer<Snapshot>) {
      const slotIndex = slots.indexOf(slot);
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
