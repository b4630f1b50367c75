// The host's task list sync, reached through the bridge's `fokusariSync`. Outside the
// program (a plain browser, the build's pre-render) it is not available. Every answer
// comes from outside the page and is checked before it is used.
import type { SyncAccount, SyncList, SyncOutcome, SyncPort, SyncedTask } from "./ports";
import { SyncError, isSyncId } from "./ports";
import { within } from "./deadline";

/** A whole sync makes many requests, each bounded by the host; this bounds the wait. */
export const SYNC_CALL_TIMEOUT_MS = 5 * 60_000;
/** The host refuses larger names. */
const MAX_NAME_LENGTH = 16 * 1024;
const MAX_TASKS = 10_000;

interface BridgeSync {
  call(message: unknown): Promise<unknown>;
}

function bridge(): BridgeSync | null {
  const candidate = (globalThis as { fokusariSync?: BridgeSync }).fokusariSync;
  return candidate && typeof candidate.call === "function" ? candidate : null;
}

type Fields = Record<string, unknown>;
const isObject = (value: unknown): value is Fields =>
  typeof value === "object" && value !== null && !Array.isArray(value);
// The port's own failures, put in the page's language where the port is made.
class UnreadableAnswer extends SyncError {
  constructor() {
    super("The desktop program sent a sync answer that could not be read.");
  }
}
class NoDesktopProgram extends SyncError {
  constructor() {
    super("The task list sync works only in the desktop program.");
  }
}
class Unanswered extends SyncError {
  constructor() {
    super("The desktop program did not answer in time.");
  }
}
const unreadable = () => new UnreadableAnswer();

function readList(value: unknown): SyncList {
  if (!isObject(value) || typeof value.href !== "string" || typeof value.name !== "string")
    throw unreadable();
  return { href: value.href, name: value.name };
}

function readLists(answer: unknown): SyncList[] {
  if (!isObject(answer) || !Array.isArray(answer.lists)) throw unreadable();
  return answer.lists.map(readList);
}

const isCount = (value: unknown, max: number): value is number =>
  typeof value === "number" && Number.isInteger(value) && value >= 0 && value <= max;

function readTask(value: unknown): SyncedTask {
  if (!isObject(value)) throw unreadable();
  const { id, name, estimate, completed, credited } = value;
  if (!isSyncId(id) || typeof name !== "string" || name.length > MAX_NAME_LENGTH) throw unreadable();
  if (!isCount(estimate, 20) || estimate < 1 || !isCount(credited, 1_000_000)) throw unreadable();
  if (typeof completed !== "boolean") throw unreadable();
  return { id, name, estimate, completed, credited };
}

export function readOutcome(answer: unknown): SyncOutcome {
  if (!isObject(answer) || !Array.isArray(answer.tasks) || answer.tasks.length > MAX_TASKS)
    throw unreadable();
  const tasks = answer.tasks.map(readTask);
  if (new Set(tasks.map((task) => task.id)).size !== tasks.length) throw unreadable();
  const { unreadable: skipped, syncedAt, notice } = answer;
  if (!isCount(skipped, Number.MAX_SAFE_INTEGER) || !isCount(syncedAt, 253_402_300_799)) throw unreadable();
  if (notice !== null && typeof notice !== "string") throw unreadable();
  return { tasks, unreadable: skipped, syncedAt, notice };
}

function call(message: Fields): Promise<unknown> {
  const host = bridge();
  if (!host) return Promise.reject(new NoDesktopProgram());
  const answer = host.call(message).catch((reason: unknown) => {
    const text = isObject(reason) && typeof reason.reason === "string" ? reason.reason : String(reason);
    throw new SyncError(reason instanceof Error ? reason.message : text);
  });
  return within(answer, SYNC_CALL_TIMEOUT_MS, () => new Unanswered());
}

/** `t` gives the port's own texts in the page's language; by default they stay English. */
export function createBrowserSync(t: (source: string) => string = (source) => source): SyncPort {
  const base = (account: SyncAccount) => ({ server: account.server, user: account.user });
  const translated = <T>(answer: Promise<T>) =>
    answer.catch((error: unknown) => {
      if (error instanceof UnreadableAnswer)
        throw new SyncError(t("The desktop program sent a sync answer that could not be read."));
      if (error instanceof NoDesktopProgram)
        throw new SyncError(t("The task list sync works only in the desktop program."));
      if (error instanceof Unanswered) throw new SyncError(t("The desktop program did not answer in time."));
      throw error;
    });
  return {
    get available() {
      return bridge() !== null;
    },
    connect: (account, password) =>
      translated(call({ cmd: "connect", ...base(account), password }).then(readLists)),
    lists: (account) => translated(call({ cmd: "lists", ...base(account) }).then(readLists)),
    create: (account, name) =>
      translated(
        call({ cmd: "create", ...base(account), name }).then((answer) => {
          if (!isObject(answer)) throw unreadable();
          return readList(answer.list);
        }),
      ),
    sync: (account, list, tasks) =>
      translated(
        call({ cmd: "sync", ...base(account), list, tasks: tasks.map((task) => ({ ...task })) }).then(
          readOutcome,
        ),
      ),
    stop: (account) => translated(call({ cmd: "stop", ...base(account) }).then(() => undefined)),
  };
}
