// Test doubles for every port: a simulated clock that only moves when told to, an
// in-memory storage, and recorders for what the page sent out. Tests (engine and
// components alike) build an App with createApp(createFakePorts()).
import type {
  AudioPort,
  ClockPort,
  DocumentPort,
  FramesPort,
  LogPort,
  MessageBoxPort,
  NotificationPermission,
  NotificationOptions,
  NotificationPort,
  HistoryPort,
  RemoteCommand,
  RemoteControlPort,
  TimerReport,
  PeriodEntry,
  Ports,
  RandomPort,
  StoragePort,
  TimerHandle,
} from "./ports";
import { HistoryError } from "./ports";
import type { OutgoingTask, SyncList, SyncOutcome, SyncPort } from "./ports";
import { SyncError } from "./ports";

interface PendingTimer {
  handle: TimerHandle;
  due: number;
  /** Repeat period for intervals; undefined for one-shot timers. */
  every: number | undefined;
  fn: () => void;
  /** Creation order, so timers due at the same moment fire in the order set. */
  order: number;
}

export interface FakeClock extends ClockPort {
  /**
   * The machine is awake for `ms`: both clocks move on, and every timer that falls
   * due fires at its own time, in deadline order.
   */
  advance(ms: number): void;
  /**
   * The machine sleeps for `ms`: the wall time moves on, the monotonic clock stands
   * still (as Linux's does), and so do the timers.
   */
  sleep(ms: number): void;
  /**
   * The page is frozen for `ms` (or its monotonic clock counts through a sleep): both
   * clocks move on but no timer fires. The next `advance` fires every overdue timer
   * once, late, in deadline order; an interval then goes on from that moment.
   */
  freeze(ms: number): void;
  /** Sets the wall time alone (a change of the system time), firing nothing. */
  set(wallTime: number): void;
  /** How many timers are pending. */
  pending(): number;
}

export function createFakeClock(start = 0): FakeClock {
  // The monotonic clock; timers are due on this scale.
  let elapsed = 0;
  // wallTime() = wallOffset + elapsed, so sleep() and set() can move the wall time alone.
  let wallOffset = start;
  let nextHandle = 1;
  let nextOrder = 0;
  const timers = new Map<TimerHandle, PendingTimer>();

  function add(fn: () => void, ms: number, repeat: boolean): TimerHandle {
    const delay = Math.max(0, Number.isFinite(ms) ? ms : 0);
    const handle = nextHandle++;
    // An interval of 0 would fire forever within one advance; browsers clamp it too.
    const every = repeat ? Math.max(1, delay) : undefined;
    timers.set(handle, { handle, due: elapsed + (every ?? delay), every, fn, order: nextOrder++ });
    return handle;
  }

  function nextDue(limit: number): PendingTimer | undefined {
    let best: PendingTimer | undefined;
    for (const timer of timers.values()) {
      if (timer.due > limit) continue;
      if (!best || timer.due < best.due || (timer.due === best.due && timer.order < best.order)) {
        best = timer;
      }
    }
    return best;
  }

  const forward = (ms: number, what: string) => {
    if (!(ms >= 0)) throw new Error(`the clock never runs backwards (${what} ${ms})`);
  };

  return {
    monotonic: () => elapsed,
    wallTime: () => wallOffset + elapsed,
    setTimeout: (fn, ms) => add(fn, ms, false),
    setInterval: (fn, ms) => add(fn, ms, true),
    clearTimeout: (handle) => void timers.delete(handle),
    clearInterval: (handle) => void timers.delete(handle),
    advance(ms) {
      forward(ms, "advance");
      const target = elapsed + ms;
      for (let timer = nextDue(target); timer; timer = nextDue(target)) {
        // An overdue timer (after freeze) fires now, late; time never goes back.
        elapsed = Math.max(elapsed, timer.due);
        if (timer.every === undefined) {
          timers.delete(timer.handle);
        } else {
          timer.due = elapsed + timer.every;
          timer.order = nextOrder++;
        }
        timer.fn();
      }
      elapsed = target;
    },
    sleep(ms) {
      forward(ms, "sleep");
      wallOffset += ms;
    },
    freeze(ms) {
      forward(ms, "freeze");
      elapsed += ms;
    },
    set(wallTime) {
      wallOffset = wallTime - elapsed;
    },
    pending: () => timers.size,
  };
}

export interface FakeFrames extends FramesPort {
  /** What reducedMotion() answers; false unless a test sets it. */
  reduceMotion: boolean;
  /** Moves frame time on by `ms` and runs the callbacks requested so far, as one frame. */
  frame(ms: number): void;
  /** How many callbacks wait for the next frame. */
  readonly pending: number;
}

export function createFakeFrames(): FakeFrames {
  let time = 0;
  let nextHandle = 1;
  const callbacks = new Map<number, (time: number) => void>();
  const frames: FakeFrames = {
    reduceMotion: false,
    reducedMotion: () => frames.reduceMotion,
    now: () => time,
    request(callback) {
      const handle = nextHandle++;
      callbacks.set(handle, callback);
      return handle;
    },
    cancel(handle) {
      callbacks.delete(handle);
    },
    frame(ms) {
      time += ms;
      const due = [...callbacks.values()];
      callbacks.clear();
      for (const callback of due) callback(time);
    },
    get pending() {
      return callbacks.size;
    },
  };
  return frames;
}

export interface FakeStorage extends StoragePort {
  /** Every successful write through this view, in order. */
  readonly writes: Array<[key: string, value: string]>;
  /** While true, every write through this view throws as a full storage does. */
  failWrites: boolean;
  /** Puts values in place without recording them as writes or telling anyone. */
  seed(values: Record<string, string>): void;
  /** The stored values as a plain object. */
  dump(): Record<string, string>;
  /**
   * Another window's view of the same values. A write through one view that changes
   * a text queues a change notice for every other view, as the platform's event is.
   */
  openAnother(): FakeStorage;
  /**
   * Hands the queued notices to their listeners, and those that their responses
   * queue, until none is left; the number handed over. Throws when the views keep
   * answering each other.
   */
  deliver(): number;
}

/** Rounds of notices after which two views are taken to be feeding each other. */
const MAX_NOTICES = 1000;

interface StorageArea {
  values: Map<string, string>;
  views: Array<{ listeners: Set<(key: string | null) => void> }>;
  pending: Array<{ to: Set<(key: string | null) => void>; key: string | null }>;
}

function openView(area: StorageArea): FakeStorage {
  const listeners = new Set<(key: string | null) => void>();
  const own = { listeners };
  area.views.push(own);
  const storage: FakeStorage = {
    writes: [],
    failWrites: false,
    getItem: (key) => area.values.get(key) ?? null,
    setItem(key, value) {
      if (storage.failWrites) {
        const error = new Error("The quota has been exceeded.");
        error.name = "QuotaExceededError";
        throw error;
      }
      const text = String(value);
      const before = area.values.get(key);
      area.values.set(key, text);
      storage.writes.push([key, text]);
      if (before === text) return;
      for (const view of area.views) {
        if (view !== own) area.pending.push({ to: view.listeners, key });
      }
    },
    subscribe(listener) {
      // A wrapper per call, so the same function subscribed twice unsubscribes once each.
      const wrapper = (key: string | null) => listener(key);
      listeners.add(wrapper);
      return () => void listeners.delete(wrapper);
    },
    seed(more) {
      for (const [key, value] of Object.entries(more)) area.values.set(key, value);
    },
    dump: () => Object.fromEntries(area.values),
    openAnother: () => openView(area),
    deliver() {
      let delivered = 0;
      for (let notice = area.pending.shift(); notice; notice = area.pending.shift()) {
        if (++delivered > MAX_NOTICES) throw new Error("storage change notices keep coming");
        for (const listener of [...notice.to]) listener(notice.key);
      }
      return delivered;
    },
  };
  return storage;
}

export function createFakeStorage(initial: Record<string, string> = {}): FakeStorage {
  return openView({ values: new Map(Object.entries(initial)), views: [], pending: [] });
}

export interface FakeMessageBox extends MessageBoxPort {
  readonly texts: string[];
}

export interface FakeAudio extends AudioPort {
  /** Paths in the order players were created for them. */
  readonly loaded: string[];
  /** Paths in the order they were played. */
  readonly played: string[];
  /** The gain of each play, in the same order. */
  readonly gains: number[];
  /** While true, play() rejects as a refused autoplay does. */
  failPlay: boolean;
}

export interface FakeNotifications extends NotificationPort {
  available: boolean;
  /** The current permission; requestPermission() sets it to `answer`. */
  currentPermission: NotificationPermission;
  /** What the user answers when asked; "default" leaves the question open. */
  answer: NotificationPermission;
  /** How many times permission was asked for. */
  requests: number;
  readonly shown: Array<{ title: string; options: NotificationOptions }>;
}

export interface FakeDocument extends DocumentPort {
  /** Every title set, in order. */
  readonly titles: string[];
  /** The last title set, or "" before any. */
  readonly title: string;
  /** Whether the leave-page prompt is installed. */
  readonly leaveGuard: boolean;
  /** Every setLeaveGuard call, in order. */
  readonly guardChanges: boolean[];
  /** Shows or hides the page, telling the visibility listeners when that changes. */
  setVisible(visible: boolean): void;
}

export interface FakeLog extends LogPort {
  readonly infos: unknown[][];
  readonly warnings: unknown[][];
  readonly errors: unknown[][];
}

/** An in-memory history: what was recorded, and switches to make calls fail. */
export interface FakeHistory extends HistoryPort {
  readonly recorded: (PeriodEntry & { key: string })[];
  /** Periods a read returns (the recorded ones are added to them). */
  stored: PeriodEntry[];
  /** Every read, as [from, to]. */
  readonly reads: [number, number][];
  /** While set, every call fails with this reason (a failure, not a refusal). */
  failure: string | null;
  /** The reason the host refuses a period for, or null when it takes it. */
  refuses: (period: PeriodEntry) => string | null;
  /** Given with every read until acknowledged. */
  notice: string | null;
  /** What the next export answers. */
  exportAnswer: { saved: string | null };
}

/** Commands as the host would deliver them, and every report the page sent. */
export interface FakeRemoteControl extends RemoteControlPort {
  reports: TimerReport[];
  /** Delivers a command as the host does: outside any step of the page. */
  send(command: RemoteCommand): void;
}

export function createFakeRemoteControl(): FakeRemoteControl {
  let handler: ((command: RemoteCommand) => void) | null = null;
  const remote: FakeRemoteControl = {
    reports: [],
    listen(listener) {
      handler = listener;
      return () => {
        if (handler === listener) handler = null;
      };
    },
    report: (state) => void remote.reports.push({ ...state }),
    send: (command) => handler?.(command),
  };
  return remote;
}

export interface FakePorts extends Ports {
  clock: FakeClock;
  storage: FakeStorage;
  messageBox: FakeMessageBox;
  random: RandomPort;
  log: FakeLog;
  audio: FakeAudio;
  notifications: FakeNotifications;
  document: FakeDocument;
  frames: FakeFrames;
  history: FakeHistory;
  remote: FakeRemoteControl;
  sync: FakeSync;
}

export interface FakePortsOptions {
  /** Wall time at the start, in ms since the epoch. */
  now?: number;
  /** Values already stored when the page starts. */
  storage?: Record<string, string>;
  /** Another window's storage: these ports get a view of the same values. */
  shareStorageWith?: FakeStorage;
  /** Local time minus UTC in minutes, by instant; 0 (UTC) when absent. */
  utcOffsetMinutes?: (at: number) => number;
}

export function createFakeHistory(): FakeHistory {
  const history: FakeHistory = {
    recorded: [],
    stored: [],
    reads: [],
    failure: null,
    refuses: () => null,
    notice: null,
    exportAnswer: { saved: null },
    record(period) {
      if (history.failure !== null) return Promise.reject(new HistoryError(history.failure, false));
      const refusal = history.refuses(period);
      if (refusal !== null) return Promise.reject(new HistoryError(refusal, true));
      if (!history.recorded.some((known) => known.key === period.key)) history.recorded.push({ ...period });
      return Promise.resolve();
    },
    read(from, to) {
      history.reads.push([from, to]);
      if (history.failure !== null) return Promise.reject(new HistoryError(history.failure, false));
      const periods = [...history.stored, ...history.recorded.map(({ key: _key, ...entry }) => entry)]
        .filter((period) => period.endedAt > from && period.startedAt < to)
        .sort((a, b) => a.endedAt - b.endedAt);
      return Promise.resolve({
        periods,
        notice: history.notice,
        noticeId: history.notice === null ? null : 1,
      });
    },
    async focusEnds(from, to) {
      const { periods } = await history.read(from, to);
      return periods
        .filter(
          (p) => p.mode === "Pomodoro" && p.outcome === "finished" && p.endedAt >= from && p.endedAt < to,
        )
        .map((p) => p.endedAt);
    },
    acknowledgeNotice(noticeId) {
      if (history.failure !== null) return Promise.reject(new HistoryError(history.failure, false));
      if (noticeId === 1) history.notice = null;
      return Promise.resolve();
    },
    exportCsv() {
      if (history.failure !== null) return Promise.reject(new HistoryError(history.failure, false));
      return Promise.resolve(history.exportAnswer);
    },
  };
  return history;
}

/** Distinct, well-formed version-4 UUIDs in a predictable sequence. */
export function createFakeRandom(): RandomPort {
  let n = 0;
  return {
    uuid: () => `00000000-0000-4000-8000-${(++n).toString(16).padStart(12, "0")}`,
  };
}

export function createFakePorts(options: FakePortsOptions = {}): FakePorts {
  const texts: string[] = [];
  const loaded: string[] = [];
  const played: string[] = [];
  const gains: number[] = [];
  const shown: FakeNotifications["shown"] = [];
  const titles: string[] = [];
  const guardChanges: boolean[] = [];
  const infos: unknown[][] = [];
  const warnings: unknown[][] = [];
  const errors: unknown[][] = [];

  const audio: FakeAudio = {
    loaded,
    played,
    gains,
    failPlay: false,
    load(path) {
      loaded.push(path);
      return {
        play: (gain = 1) => {
          if (audio.failPlay) return Promise.reject(new Error("NotAllowedError"));
          played.push(path);
          gains.push(gain);
          return Promise.resolve();
        },
        seconds: () => Promise.resolve(1),
      };
    },
    forget: () => undefined,
  };

  const notifications: FakeNotifications = {
    available: true,
    currentPermission: "default",
    answer: "granted",
    requests: 0,
    shown,
    permission: () => notifications.currentPermission,
    requestPermission() {
      notifications.requests++;
      if (notifications.currentPermission === "default") {
        notifications.currentPermission = notifications.answer;
      }
      return Promise.resolve(notifications.currentPermission);
    },
    show: (title, opts) => void shown.push({ title, options: { ...opts } }),
  };

  let shownNow = true;
  const visibilityListeners = new Set<() => void>();
  const document: FakeDocument = {
    titles,
    guardChanges,
    get title() {
      return titles.at(-1) ?? "";
    },
    get leaveGuard() {
      return guardChanges.at(-1) ?? false;
    },
    setTitle: (title) => void titles.push(title),
    setLeaveGuard: (active) => void guardChanges.push(active),
    visible: () => shownNow,
    onVisibilityChange(listener) {
      const own = () => listener();
      visibilityListeners.add(own);
      return () => void visibilityListeners.delete(own);
    },
    setVisible(visible) {
      if (visible === shownNow) return;
      shownNow = visible;
      for (const listener of [...visibilityListeners]) listener();
    },
  };

  const clock = createFakeClock(options.now ?? 0);
  const offset = options.utcOffsetMinutes ?? (() => 0);
  return {
    clock,
    storage: options.shareStorageWith?.openAnother() ?? createFakeStorage(options.storage),
    messageBox: { texts, alert: (text) => void texts.push(text) },
    random: createFakeRandom(),
    log: {
      infos,
      warnings,
      errors,
      info: (...args) => void infos.push(args),
      warn: (...args) => void warnings.push(args),
      error: (...args) => void errors.push(args),
    },
    audio,
    notifications,
    document,
    frames: createFakeFrames(),
    // One time line: the fake wall clock is the fake clock's wall time.
    wallClock: { now: () => clock.wallTime(), utcOffsetMinutes: offset },
    history: createFakeHistory(),
    remote: createFakeRemoteControl(),
    ownSounds: { choose: () => Promise.resolve(null), remove: () => Promise.resolve() },
    sync: createFakeSync(() => Math.floor(clock.wallTime() / 1000)),
  };
}

/**
 * A host with a sync server behind it: the server's list is `server`, and a sync
 * answers it merged with the page's tasks by the simplest rule: the page's version of
 * each task it sends wins, and the server's other tasks are added (a test that needs
 * another machine's edit or deletion sets `server`). Answers wait until `release()`
 * when `hold` is set.
 */
export interface FakeSync extends SyncPort {
  available: boolean;
  server: OutgoingTask[];
  listsOnServer: SyncList[];
  calls: { cmd: string; tasks?: readonly OutgoingTask[]; password?: string }[];
  failure: string | null;
  hold: boolean;
  release(): void;
}

export function createFakeSync(nowSeconds: () => number): FakeSync {
  let held: (() => void)[] = [];
  const answer = <T>(make: () => T): Promise<T> =>
    new Promise<T>((resolve, reject) => {
      const settle = () => {
        if (fake.failure !== null) reject(new SyncError(fake.failure));
        else resolve(make());
      };
      if (fake.hold) held.push(settle);
      else settle();
    });
  const fake: FakeSync = {
    available: true,
    server: [],
    listsOnServer: [{ href: "/alice/tasks/", name: "Tasks" }],
    calls: [],
    failure: null,
    hold: false,
    release() {
      const waiting = held;
      held = [];
      for (const settle of waiting) settle();
    },
    connect(_account, password) {
      fake.calls.push({ cmd: "connect", password });
      return answer(() => [...fake.listsOnServer]);
    },
    lists() {
      fake.calls.push({ cmd: "lists" });
      return answer(() => [...fake.listsOnServer]);
    },
    create(_account, name) {
      fake.calls.push({ cmd: "create" });
      return answer(() => {
        const list = { href: "/alice/" + name + "/", name };
        fake.listsOnServer.push(list);
        return list;
      });
    },
    sync(_account, _list, tasks) {
      fake.calls.push({ cmd: "sync", tasks });
      return answer((): SyncOutcome => {
        const sent = new Map(tasks.map((task) => [task.id, task]));
        const merged = [...tasks, ...fake.server.filter((task) => !sent.has(task.id))];
        fake.server = merged.map((task) => ({ ...task }));
        return {
          tasks: merged.map(({ changedAt: _changedAt, ...task }) => task),
          unreadable: 0,
          syncedAt: nowSeconds(),
          notice: null,
        };
      });
    },
    stop() {
      fake.calls.push({ cmd: "stop" });
      return answer(() => undefined);
    },
  };
  return fake;
}
