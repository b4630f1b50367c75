import type { CounterOperations, CounterView } from "./engine/counter-types";
import type { Runtime } from "./engine/runtime-types";
import type { Ports } from "./platform/ports";
import type { TaskOperations, TaskState } from "./tasks/task-types";

/** The page's model: both stores on one step runtime, wired to its ports. */
export interface App {
  readonly runtime: Runtime;
  readonly counter: CounterOperations & { get(): CounterView };
  readonly tasks: TaskOperations & { get(): TaskState };
  readonly ports: Ports;
  /**
   * Runs the start pass: every observer registered so far responds once, in slot
   * order (the stores read their stored values here). Call once, after the
   * side-effect observers are installed; the page calls it right after taking over
   * the pre-rendered document, whose markup shows the records from before this pass.
   */
  start(): void;
}
