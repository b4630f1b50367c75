import { createContext } from "preact";
import { useContext, useEffect, useRef, useState } from "preact/hooks";

import type { App } from "../app-types";
import type { Snapshot } from "../app-types";

export const AppContext = createContext<App | null>(null);

export function useApp(): App {
  const app = useContext(AppContext);
  if (!app) throw new Error("useApp outside <AppContext.Provider>");
  return app;
}

/** Equal by identity, or plain objects whose own values are equal by identity. */
export function shallowEqual(a: unknown, b: unknown): boolean {
  if (Object.is(a, b)) return true;
  if (typeof a !== "object" || typeof b !== "object" || a === null || b === null) return false;
  const keys = Object.keys(a);
  if (keys.length !== Object.keys(b).length) return false;
  return keys.every(
    (key) =>
      Object.prototype.hasOwnProperty.call(b, key) &&
      Object.is((a as Record<string, unknown>)[key], (b as Record<string, unknown>)[key]),
  );
}

/**
 * What `select` picks from the records as last published. The view re-renders only
 * when that changes (shallowly): a tick publishes every second, and most views show
 * nothing it changes.
 */
export function useSelected<T>(select: (snapshot: Snapshot) => T): T {
  const app = useApp();
  // The latest selector, so one reading props sees them as of the last render.
  const selectRef = useRef(select);
  selectRef.current = select;
  const selected = select(app.runtime.snapshot());
  const [, rerender] = useState(0);
  const shown = useRef(selected);
  shown.current = selected;
  useEffect(() => {
    const check = (snapshot: Snapshot) => {
      if (!shallowEqual(shown.current, selectRef.current(snapshot))) rerender((n) => n + 1);
    };
    // A publish may have happened between the render and this effect.
    check(app.runtime.snapshot());
    return app.runtime.subscribe(check);
  }, [app]);
  return selected;
}
