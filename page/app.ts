// Composes the page's model: both stores on one step runtime, the countdown driver
// and the persistence observers, wired to the given ports. What joins the two
// features (crediting the current task at a period's end, another window's writes)
// is wired here, so neither feature imports the other.
import type { App, AppRuntime, Snapshot } from "./app-types";
import { OBSERVER_SLOTS } from "./app-types";
import {
  INITIAL_COUNTER,
  counterReducer,
  counterView,
  createCounterOperations,
} from "./engine/counter-store";
import type { CounterState } from "./engine/counter-types";
import { installCountdownDriver } from "./engine/driver";
import { SETTINGS_KEYS, installSettingsPersistence } from "./engine/settings-persistence";
import { installRemoteControl } from "./control/remote";
import { installHistoryRecorder } from "./history/recorder";
import type { Ports } from "./platform/ports";
import { createStepRuntime } from "./runtime/runtime";
import { shownViewsSubscribe } from "./runtime/shown-views";
import type { Reducer } from "./runtime/runtime-types";
import { createStoredValues } from "./runtime/stored-values";
import { installTaskSync } from "./sync/task-sync";
import { INITIAL_TASKS, createTaskOperations, taskReducer } from "./tasks/task-store";
import { TASK_KEYS, installTaskPersistence } from "./tasks/task-persistence";
import type { TaskState } from "./tasks/task-types";

export function createApp(ports: Ports): App {
  const runtime = createStepRuntime<Snapshot, (typeof OBSERVER_SLOTS)[number]>(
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
    OBSERVER_SLOTS,
    ports.log,
  );

  const step = (fn: () => void) => runtime.step(fn);
  const counterOps = createCounterOperations({
    dispatch: (action) => runtime.dispatch("counter", action),
    get: () => runtime.snapshot().counter,
    step,
    clock: ports.clock,
    messageBox: ports.messageBox,
  });
  const taskOps = createTaskOperations({
    dispatch: (action) => runtime.dispatch("tasks", action),
    get: () => runtime.snapshot().tasks,
    step,
    random: ports.random,
  });

  const stored = createStoredValues(ports.storage, ports.log);
  installCountdownDriver(runtime, counterOps, ports.clock, ports.document, () => {
    // Every period's end credits the current task, breaks included. The driver
    // responds to the record that shows the end, so this is the same pass.
    const { id, name } = runtime.snapshot().tasks.selectedTask;
    if (name !== "") taskOps.addTaskPomodoroCount(id);
  });
  const taskStorage = installTaskPersistence(runtime, (action) => runtime.dispatch("tasks", action), stored);
  const settingsStorage = installSettingsPersistence(
    runtime,
    (action) => runtime.dispatch("counter", action),
    stored,
  );

  // Joins the two stores (the mode and count of the timer, the selected task) to the host.
  const history = installHistoryRecorder(runtime, ports);
  const counterWithRecord = { ...counterOps, get: () => runtime.snapshot().counter };

  // Another window of the app writes the same keys: take its values in, each change
  // as one step, or this window's next write would put back its older list. Before
  // start the start-up load reads them anyway.
  const watchedKeys = (keys: readonly string[], key: string | null) => key === null || keys.includes(key);
  ports.storage.subscribe((key) => {
    if (!runtime.started) return;
    runtime.step(() => {
      if (watchedKeys(TASK_KEYS, key)) taskStorage.reload();
      if (watchedKeys(SETTINGS_KEYS, key)) settingsStorage.reload();
    });
  });

  // Views and cues get observe, subscribe, snapshot and step; not dispatch or start.
  // A view's subscription is held while the page is hidden: nobody sees it redrawn.
  const viewRuntime: AppRuntime = {
    observe: runtime.observe,
    subscribe: shownViewsSubscribe(runtime, ports.document, ports.log),
    snapshot: runtime.snapshot,
    step: runtime.step,
  };
  // The desktop's bus reaches the timer through the same operations as the buttons.
  installRemoteControl(viewRuntime, counterWithRecord, ports.remote, ports.storage);
  const sync = installTaskSync(viewRuntime, (action) => runtime.dispatch("tasks", action), ports);

  return {
    runtime: viewRuntime,
    counter: counterWithRecord,
    tasks: { ...taskOps, get: () => runtime.snapshot().tasks },
    ports,
    history,
    sync,
    start: () => {
      runtime.start();
      sync.begin();
    },
  };
}
