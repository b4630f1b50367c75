// Builds the page's model: both stores on one step runtime, the countdown driver
// and the persistence observers, wired to the given ports.
import type { App } from "./app-types";
import type { CounterState } from "./engine/counter-types";
import {
  INITIAL_COUNTER,
  counterReducer,
  counterView,
  createCounterOperations,
} from "./engine/counter-store";
import { installCountdownDriver } from "./engine/driver";
import { createKernel } from "./engine/runtime";
import type { Reducer } from "./engine/runtime";
import { SETTINGS_KEYS, installSettingsPersistence } from "./engine/settings-persistence";
import { createStoredValues } from "./engine/stored-values";
import type { Ports } from "./platform/ports";
import { INITIAL_TASKS, createTaskOperations, taskReducer } from "./tasks/task-store";
import { TASK_KEYS, installTaskObservers } from "./tasks/task-persistence";
import type { TaskState } from "./tasks/task-types";

export function createApp(ports: Ports): App {
  const kernel = createKernel(
    {
      counter: {
        initial: INITIAL_COUNTER,
        reduce: counterReducer as Reducer<unknown>,
        view: (state) => counterView(state as CounterState),
      },
      tasks: {
        initial: INITIAL_TASKS,
        reduce: taskReducer as Reducer<unknown>,
        view: (state) => state as TaskState,
      },
    },
    ports.log,
  );

  const step = (fn: () => void) => kernel.step(fn);
  const counterOps = createCounterOperations({
    dispatch: (action) => kernel.dispatch("counter", action),
    get: () => kernel.snapshot().counter,
    step,
    clock: ports.clock,
    messageBox: ports.messageBox,
  });
  const taskOps = createTaskOperations({
    dispatch: (action) => kernel.dispatch("tasks", action),
    get: () => kernel.snapshot().tasks,
    step,
    random: ports.random,
  });

  const stored = createStoredValues(ports.storage, ports.log);
  installCountdownDriver(kernel, counterOps, taskOps, ports.clock, step);
  const taskStorage = installTaskObservers(kernel, (action) => kernel.dispatch("tasks", action), stored);
  const settingsStorage = installSettingsPersistence(
    kernel,
    (action) => kernel.dispatch("counter", action),
    stored,
  );

  // Another window of the app writes the same keys: take its values in, each change
  // as one step, or this window's next write would put back its older list. Before
  // start the start-up load reads them anyway.
  const watchedKeys = (keys: readonly string[], key: string | null) => key === null || keys.includes(key);
  ports.storage.subscribe((key) => {
    if (!kernel.started) return;
    kernel.step(() => {
      if (watchedKeys(TASK_KEYS, key)) taskStorage.reload();
      if (watchedKeys(SETTINGS_KEYS, key)) settingsStorage.reload();
    });
  });

  // The runtime handed to views and cues: observe, subscribe and snapshot only,
  // plus `step` for grouping several operations into one publish.
  const runtime = {
    observe: kernel.observe,
    subscribe: kernel.subscribe,
    snapshot: kernel.snapshot,
    step: kernel.step,
  };

  return {
    runtime,
    counter: { ...counterOps, get: () => kernel.snapshot().counter },
    tasks: { ...taskOps, get: () => kernel.snapshot().tasks },
    ports,
    start: () => kernel.start(),
  };
}
