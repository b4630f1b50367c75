// Keeps the task list the same as a CalDAV task list through the host's sync. The
// five task keys stay the page's truth: what a sync brings is applied through the
// Task store's actions, so the usual persistence writes it. The account (never the
// password, which the host keeps in the desktop's secret store) and the times each
// task last changed here are kept under keys of this feature's own.
import type {
  ClockPort,
  LogPort,
  OutgoingTask,
  StoragePort,
  SyncList,
  SyncOutcome,
  SyncPort,
  SyncedTask,
  WallClockPort,
} from "../platform/ports";
import { SyncError, isSyncId } from "../platform/ports";
import { t } from "../runtime/messages";
import type { Runtime } from "../runtime/runtime-types";
import type { TaskAction } from "../tasks/task-store";
import type { Task, TaskState } from "../tasks/task-types";

/** What the sync needs of the app's runtime: the task record, its observers and steps. */
type TaskRuntime = Pick<Runtime<{ tasks: TaskState }, "taskStore">, "observe" | "snapshot" | "step">;

export const SYNC_ACCOUNT_KEY = "fokusari.sync.account";
export const SYNC_CHANGES_KEY = "fokusari.sync.changes";
/** Local edits are gathered this long before they are sent. */
export const LOCAL_CHANGE_DELAY_MS = 5_000;
/** How often the list is fetched while connected, shown or not. */
export const SYNC_INTERVAL_MS = 5 * 60_000;
/** After a sync that could not be applied because the list changed meanwhile. */
const RETRY_DELAY_MS = 1_000;

export interface SyncAccountState {
  server: string;
  user: string;
  list: SyncList | null;
  /** Milliseconds since 1970 of the last whole sync. */
  lastSyncAt: number | null;
  problem: string | null;
}

export interface SyncStatus {
  account: SyncAccountState | null;
  busy: boolean;
}

type Fields = Record<string, unknown>;
const isObject = (value: unknown): value is Fields =>
  typeof value === "object" && value !== null && !Array.isArray(value);

function parse(text: string | null): unknown {
  if (text === null) return null;
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return null;
  }
}

export function readAccount(text: string | null): SyncAccountState | null {
  const value = parse(text);
  if (!isObject(value) || typeof value.server !== "string" || typeof value.user !== "string") return null;
  const list =
    isObject(value.list) && typeof value.list.href === "string" && typeof value.list.name === "string"
      ? { href: value.list.href, name: value.list.name }
      : null;
  const lastSyncAt =
    typeof value.lastSyncAt === "number" && Number.isFinite(value.lastSyncAt) ? value.lastSyncAt : null;
  const problem = typeof value.problem === "string" ? value.problem : null;
  return { server: value.server, user: value.user, list, lastSyncAt, problem };
}

/** Per task: its synced fields as last seen here, and when they last changed (seconds). */
type Changes = Record<string, { fields: string; at: number }>;

function readChanges(text: string | null): Changes {
  const value = parse(text);
  const changes: Changes = {};
  if (!isObject(value)) return changes;
  for (const [id, entry] of Object.entries(value)) {
    if (isObject(entry) && typeof entry.fields === "string" && typeof entry.at === "number") {
      changes[id] = { fields: entry.fields, at: entry.at };
    }
  }
  return changes;
}

/** The task as the sync carries it; numbers the page may hold loosely are made whole. */
export function outgoing(task: Task): SyncedTask {
  const whole = (value: number) => (Number.isFinite(value) ? Math.round(value) : 0);
  return {
    id: task.id,
    name: task.name,
    estimate: whole(task.estimatedPomodoros),
    completed: task.isCompleted,
    credited: Math.max(0, whole(task.pomodoroCount)),
  };
}

const fieldsOf = (task: SyncedTask) =>
  JSON.stringify([task.name, task.estimate, task.completed, task.credited]);

function asTask(task: SyncedTask): Task {
  return {
    id: task.id,
    name: task.name,
    estimatedPomodoros: task.estimate,
    isCompleted: task.completed,
    pomodoroCount: task.credited,
  };
}

/**
 * The actions that turn `current` into the merged list. Tasks whose id the sync does
 * not carry were not sent and stay as they are.
 */
export function actionsFor(current: readonly Task[], merged: readonly SyncedTask[]): TaskAction[] {
  const actions: TaskAction[] = [];
  const incoming = new Set(merged.map((task) => task.id));
  for (const task of current) {
    if (isSyncId(task.id) && !incoming.has(task.id))
      actions.push({ type: "[Task] - Delete task", payload: task.id });
  }
  const here = new Map(current.map((task) => [task.id, task]));
  for (const synced of merged) {
    const mine = here.get(synced.id);
    // A value the sync only carries rounded (an estimate of 1.5) stays as it is here
    // while nobody changes that task elsewhere.
    if (!mine) actions.push({ type: "[Task] - Add task", payload: asTask(synced) });
    else if (fieldsOf(outgoing(mine)) !== fieldsOf(synced))
      actions.push({ type: "[Task] - Update task", payload: asTask(synced) });
  }
  return actions;
}

export interface TaskSyncPorts {
  sync: SyncPort;
  storage: StoragePort;
  clock: ClockPort;
  wallClock: WallClockPort;
  log: LogPort;
}

export interface TaskSync {
  status(): SyncStatus;
  /** Calls `listener` whenever the status changes. Returns the unsubscription. */
  subscribe(listener: () => void): () => void;
  /** Keeps the password with the host and answers the account's lists. */
  connect(server: string, user: string, password: string): Promise<SyncList[]>;
  /** Lists of the connected account, for choosing another. */
  lists(): Promise<SyncList[]>;
  choose(list: SyncList): void;
  /** Makes a new list and syncs with it. */
  create(name: string): Promise<void>;
  syncNow(): Promise<void>;
  /** Forgets the account; the tasks stay. */
  stop(): Promise<void>;
  /** The page has started: sync once if connected, then keep syncing. */
  begin(): void;
}

export function installTaskSync(
  runtime: TaskRuntime,
  dispatch: (action: TaskAction) => void,
  ports: TaskSyncPorts,
): TaskSync {
  const listeners = new Set<() => void>();
  let account = readAccount(ports.storage.getItem(SYNC_ACCOUNT_KEY));
  let busy = false;
  let again = false;
  let begun = false;
  let applying = false;
  let pending: number | null = null;
  let interval: number | null = null;

  const notify = () => {
    for (const listener of [...listeners]) listener();
  };
  const saveAccount = (next: SyncAccountState | null) => {
    account = next;
    ports.storage.setItem(SYNC_ACCOUNT_KEY, next === null ? "" : JSON.stringify(next));
    notify();
  };
  const connected = () => account !== null && account.list !== null && ports.sync.available;

  /**
   * Notes the time of each edit as it is made (not when it is sent), so that of two
   * edits of one field on two machines the later one wins. Returns the tasks to send.
   */
  const noteChanges = (tasks: readonly Task[]): OutgoingTask[] => {
    const changes = readChanges(ports.storage.getItem(SYNC_CHANGES_KEY));
    const now = Math.floor(ports.wallClock.now() / 1000);
    const next: Changes = {};
    const out: OutgoingTask[] = [];
    for (const task of tasks) {
      if (!isSyncId(task.id)) continue;
      const synced = outgoing(task);
      const fields = fieldsOf(synced);
      const known = changes[task.id];
      const at = known && known.fields === fields ? known.at : now;
      next[task.id] = { fields, at };
      out.push({ ...synced, changedAt: at });
    }
    ports.storage.setItem(SYNC_CHANGES_KEY, JSON.stringify(next));
    return out;
  };

  const remember = (outcome: SyncOutcome) => {
    const next: Changes = {};
    for (const task of outcome.tasks) next[task.id] = { fields: fieldsOf(task), at: outcome.syncedAt };
    ports.storage.setItem(SYNC_CHANGES_KEY, JSON.stringify(next));
  };

  const schedule = (delay: number) => {
    if (pending !== null) ports.clock.clearTimeout(pending);
    pending = ports.clock.setTimeout(() => {
      pending = null;
      void run();
    }, delay);
  };

  const run = async (): Promise<void> => {
    if (!connected() || account === null || account.list === null) return;
    if (busy) {
      again = true;
      return;
    }
    busy = true;
    notify();
    const { server, user, list } = account;
    const sent = runtime.snapshot().tasks.tasks;
    try {
      const outcome = await ports.sync.sync({ server, user }, list.href, noteChanges(sent));
      if (account === null || account.list?.href !== list.href) return;
      if (runtime.snapshot().tasks.tasks !== sent) {
        // Edited while the sync ran: applying now would undo that edit. Sync again.
        again = true;
        return;
      }
      applying = true;
      runtime.step(() => {
        for (const action of actionsFor(sent, outcome.tasks)) dispatch(action);
      });
      applying = false;
      remember(outcome);
      saveAccount({ ...account, lastSyncAt: ports.wallClock.now(), problem: outcome.notice });
    } catch (error) {
      applying = false;
      const problem = error instanceof SyncError ? error.message : String(error);
      ports.log.warn("The task list sync failed:", problem);
      if (account !== null) saveAccount({ ...account, problem });
    } finally {
      busy = false;
      notify();
      if (again) {
        again = false;
        schedule(RETRY_DELAY_MS);
      }
    }
  };

  // Local edits are gathered, then sent; a sync's own changes are not edits.
  runtime.observe("taskStore", {
    watch: (snapshot) => [snapshot.tasks.tasks],
    respond: (snapshot) => {
      if (!begun || applying || !connected()) return;
      noteChanges(snapshot.tasks.tasks);
      schedule(LOCAL_CHANGE_DELAY_MS);
    },
  });

  const startInterval = () => {
    if (interval !== null) ports.clock.clearInterval(interval);
    interval = connected() ? ports.clock.setInterval(() => void run(), SYNC_INTERVAL_MS) : null;
  };

  const accountOf = () => {
    if (account === null) throw new SyncError(t("Not connected."));
    return { server: account.server, user: account.user };
  };

  return {
    status: () => ({ account, busy }),
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    async connect(server, user, password) {
      const lists = await ports.sync.connect({ server, user }, password);
      const same = account !== null && account.server === server && account.user === user;
      saveAccount({
        server,
        user,
        list: same ? account!.list : null,
        lastSyncAt: same ? account!.lastSyncAt : null,
        problem: null,
      });
      return lists;
    },
    lists: () => ports.sync.lists(accountOf()),
    choose(list) {
      if (account === null) return;
      saveAccount({ ...account, list, lastSyncAt: null, problem: null });
      startInterval();
      void run();
    },
    async create(name) {
      const list = await ports.sync.create(accountOf(), name);
      this.choose(list);
    },
    syncNow: () => run(),
    async stop() {
      const current = accountOf();
      if (pending !== null) ports.clock.clearTimeout(pending);
      pending = null;
      try {
        await ports.sync.stop(current);
      } finally {
        saveAccount(null);
        ports.storage.setItem(SYNC_CHANGES_KEY, "");
        startInterval();
      }
    },
    begin() {
      begun = true;
      startInterval();
      void run();
    },
  };
}
