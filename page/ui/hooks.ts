import { createContext } from "preact";
import { useContext, useEffect, useState } from "preact/hooks";

import type { App } from "../app-types";
import type { CounterView } from "../engine/counter-types";
import type { Snapshot } from "../engine/runtime-types";
import type { TaskState } from "../tasks/task-types";

export const AppContext = createContext<App | null>(null);

export function useApp(): App {
  const app = useContext(AppContext);
  if (!app) throw new Error("useApp outside <AppContext.Provider>");
  return app;
}

/** The records as last published; re-renders after every publish. */
export function useSnapshot(): Snapshot {
  const app = useApp();
  const [snapshot, setSnapshot] = useState(() => app.runtime.snapshot());
  useEffect(() => {
    // A publish may have happened between the first render and this effect.
    setSnapshot(app.runtime.snapshot());
    return app.runtime.subscribe(setSnapshot);
  }, [app]);
  return snapshot;
}

export function useCounter(): CounterView {
  return useSnapshot().counter;
}

export function useTasks(): TaskState {
  return useSnapshot().tasks;
}
