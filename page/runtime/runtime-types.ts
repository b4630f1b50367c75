// What the step runtime offers its observers and views. The runtime knows nothing of
// the features: the records (`S`, one member per store) and the order of the observer
// slots are handed in where the app is composed.

/** Any action of any store; the reducers narrow it by its type string. */
export interface AnyAction {
  type: string;
  payload?: unknown;
}

/** A pure reducer: returns the same record for an action it does not know. */
export type Reducer<S> = (state: S, action: AnyAction) => S;

export interface Observer<S> {
  /**
   * The values watched; the observer responds when any of them changed by identity
   * since its last response. Omit to respond after every publish of any store.
   */
  watch?(snapshot: S): readonly unknown[];
  /** May return a cleanup, run before this observer's next response (or on removal). */
  respond(snapshot: S): void | (() => void);
}

export interface Runtime<S, Slot extends string = string> {
  /**
   * Registers an observer in a slot. It responds once at once (in a step of its own
   * when no step is running, otherwise in the current pass) and then as described
   * above. Returns the unregistration, which runs the pending cleanup.
   */
  observe(slot: Slot, observer: Observer<S>): () => void;
  /** Views: called after each publish, after the pass, with the published records. */
  subscribe(listener: (snapshot: S) => void): () => void;
  snapshot(): S;
  /**
   * Runs `fn` as one step: operations called inside it are applied together and
   * published once. Inside a running step it simply joins that step.
   */
  step<T>(fn: () => T): T;
}
