// The only ways the page reaches the outside world. Real adapters live beside this
// file; tests hand in fakes (simulated clock, in-memory storage, recorders).

export type TimerHandle = number;

/**
 * Time and timers. Two clocks, each for its own job: `monotonic()` never jumps with a
 * change of the system time (the countdown's one-second grid); `wallTime()` is the
 * time of day in ms since the epoch, and moves on across a suspend and with the
 * system clock (what a person reads on a clock: "Finish At").
 */
export interface ClockPort {
  monotonic(): number;
  wallTime(): number;
  setTimeout(fn: () => void, ms: number): TimerHandle;
  clearTimeout(handle: TimerHandle): void;
  setInterval(fn: () => void, ms: number): TimerHandle;
  clearInterval(handle: TimerHandle): void;
}

/** Synchronous key-value store (local storage of the app origin). */
export interface StoragePort {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
  /**
   * Calls `listener` after another page of the app origin changed a key, with that
   * key (null when that page cleared the whole store). The page's own writes, and
   * writes of an unchanged text, call nothing. Returns the unsubscription.
   */
  subscribe(listener: (key: string | null) => void): () => void;
}

export interface MessageBoxPort {
  /** Shows the text natively; returns at once. */
  alert(text: string): void;
}

export interface RandomPort {
  /** A version-4 UUID from the cryptographic source, lower case. */
  uuid(): string;
}

export interface LogPort {
  info(...args: unknown[]): void;
  warn(...args: unknown[]): void;
  error(...args: unknown[]): void;
}

export interface AudioPort {
  /**
   * Creates a player for the path (starts loading); the result plays it once, scaled
   * by `gain` (from 0 to 1; 1, the clip as it is, when absent).
   */
  load(path: string): { play(gain?: number): Promise<void>; seconds(): Promise<number> };
  /** Lets go of the decoded clip (a refused own file must not stay in memory). */
  forget(path: string): void;
}

/**
 * The user's own sound files, copied by the host into its data folder; the page knows a
 * copy only by the name the host made, and plays it from `/own-sounds/<name>`.
 */
export interface OwnSoundsPort {
  /**
   * Lets the user choose a file and keeps a copy: the copy's name, or null when the user
   * cancelled. Rejects with an Error whose message tells the user why the file was refused.
   */
  choose(): Promise<string | null>;
  /** Drops a copy the page will not use (it does not play); never fails. */
  remove(name: string): Promise<void>;
}

export type NotificationPermission = "default" | "granted" | "denied";

export interface NotificationPort {
  /** False when the page has no notification interface at all. */
  readonly available: boolean;
  permission(): NotificationPermission;
  requestPermission(): Promise<NotificationPermission>;
  show(title: string, options: NotificationOptions): void;
}

/**
 * The buttons a period-end notification may offer where the desktop shows buttons: start
 * the period that follows when it waits paused, or make that break five minutes longer;
 * skip a break that started by itself. The host names them and checks each press.
 */
export type NotificationButton = "start-break" | "start-focus" | "skip-break" | "extend-break";

export interface NotificationOptions {
  body: string;
  icon: string;
  /** Left out when the notification offers no button. */
  buttons?: NotificationButton[];
}

export interface DocumentPort {
  setTitle(title: string): void;
  /** Installs or removes the leave-page prompt. */
  setLeaveGuard(active: boolean): void;
  /** Whether the page is shown (not minimized or in a background tab). */
  visible(): boolean;
  /** Calls `listener` whenever the page is shown or hidden. Returns the unsubscription. */
  onVisibilityChange(listener: () => void): () => void;
}

/** Animation frames: views that animate request them only while something moves. */
export interface FramesPort {
  /** The time base of the frame callbacks, in milliseconds. */
  now(): number;
  request(callback: (time: number) => void): number;
  cancel(handle: number): void;
  /** The user asked for reduced motion: things that would move jump to where they end. */
  reducedMotion(): boolean;
}

/** Wall-clock time (follows changes of the system clock) and the local zone. */
export interface WallClockPort {
  /** Milliseconds since 1970 UTC. */
  now(): number;
  /** Local time minus UTC at the instant, in minutes (+60 in Central Europe in winter). */
  utcOffsetMinutes(at: number): number;
}

export type PeriodOutcome = "finished" | "skipped";

/** One period that ran, as the history keeps it. */
export interface PeriodEntry {
  mode: "Pomodoro" | "Short Break" | "Long Break";
  startedAt: number;
  endedAt: number;
  utcOffsetMinutes: number;
  plannedSeconds: number;
  countedSeconds: number;
  outcome: PeriodOutcome;
  /** "" when no task was selected. */
  taskId: string;
  taskName: string;
}

export interface HistoryRead {
  /** Periods that overlap the range, oldest end first. */
  periods: PeriodEntry[];
  /** Something the user must be told (the history file was damaged), or null; given until acknowledged. */
  notice: string | null;
  /** What `acknowledgeNotice` gives back once the notice was shown; null with no notice. */
  noticeId: number | null;
}

/**
 * Why a history call failed. A refused call is never taken however often it is sent
 * (a period the host finds invalid): it must not be sent again. Any other failure
 * (a full disk, a read-only folder, no answer in time) may pass later.
 */
export class HistoryError extends Error {
  constructor(
    message: string,
    readonly refused: boolean,
  ) {
    super(message);
    this.name = "HistoryError";
  }
}

/** The period history kept by the host. Every call may fail with a `HistoryError`. */
export interface HistoryPort {
  /** Writes one period; `key` (a UUID) makes a repeated write of it harmless. */
  record(period: PeriodEntry & { key: string }): Promise<void>;
  read(fromMs: number, toMs: number): Promise<HistoryRead>;
  /** End instants of the finished focus periods that end in [from, to): what a long streak needs. */
  focusEnds(fromMs: number, toMs: number): Promise<number[]>;
  /** The notice with this id was shown: the host need not keep it any longer. */
  acknowledgeNotice(noticeId: number): Promise<void>;
  /** Asks the user for a file and writes the whole history there as CSV; null when cancelled. */
  exportCsv(): Promise<{ saved: string | null }>;
}

/** A command from outside the window (the desktop's session bus), already checked by the host. */
export type RemoteCommand =
  | { action: "toggle" }
  | { action: "skip" }
  | { action: "extend"; minutes: number }
  /** From a notification's button: ends a break even while it runs; no focus period. */
  | { action: "skip-break" };

/** What outside readers see of the timer; sent whenever it changes, never each second. */
export interface TimerReport {
  mode: string;
  running: boolean;
  /** Time left when sent; the host counts it down while running. */
  remainingSeconds: number;
  pomodoroCount: number;
  /** The current task's name, empty when none. */
  task: string;
  /** "Keep running in the panel" is on: closing the window hides it where a panel item shows. */
  keepInPanel: boolean;
}

export interface RemoteControlPort {
  /** One listener at a time; returns its removal. */
  listen(handler: (command: RemoteCommand) => void): () => void;
  report(state: TimerReport): void;
}

/** Tells the host the chosen language, for the web engine's next start; no answer. */
export interface HostLanguagePort {
  choose(choice: string): void;
}

export interface SyncAccount {
  server: string;
  user: string;
}

export interface SyncList {
  href: string;
  name: string;
}

/** A task as the sync carries it. */
export interface SyncedTask {
  id: string;
  name: string;
  estimate: number;
  completed: boolean;
  credited: number;
}

/** A task of this page sent to a sync, with when it was last changed here (seconds). */
export interface OutgoingTask extends SyncedTask {
  changedAt: number;
}

export interface SyncOutcome {
  /** The merged list, in this page's order with new tasks at the end. */
  tasks: SyncedTask[];
  /** Entries on the server that are not tasks this program can read; left alone. */
  unreadable: number;
  /** Seconds since 1970 when the host ran the sync. */
  syncedAt: number;
  /** Something the user should know although the sync worked. */
  notice: string | null;
}

/** A refusal or failure of the host, in words for the user. */
export class SyncError extends Error {}

export interface SyncPort {
  /** False outside the desktop program. */
  readonly available: boolean;
  /** Checks the password by finding the account's task lists; the host keeps it only then. */
  connect(account: SyncAccount, password: string): Promise<SyncList[]>;
  lists(account: SyncAccount): Promise<SyncList[]>;
  create(account: SyncAccount, name: string): Promise<SyncList>;
  sync(account: SyncAccount, list: string, tasks: readonly OutgoingTask[]): Promise<SyncOutcome>;
  /** Forgets the password and what was agreed with the server. */
  stop(account: SyncAccount): Promise<void>;
}

/** Longer ids are not ids this page takes from the sync. */
const MAX_SYNC_ID_LENGTH = 256;

/** An id this page takes from the sync: another app's id is kept when it is one of these. */
export function isSyncId(id: unknown): id is string {
  // eslint-disable-next-line no-control-regex
  return (
    typeof id === "string" &&
    id.length > 0 &&
    id.length <= MAX_SYNC_ID_LENGTH &&
    !/[\u0000-\u001f\u007f]/.test(id)
  );
}

export interface Ports {
  clock: ClockPort;
  storage: StoragePort;
  messageBox: MessageBoxPort;
  random: RandomPort;
  log: LogPort;
  audio: AudioPort;
  notifications: NotificationPort;
  document: DocumentPort;
  frames: FramesPort;
  wallClock: WallClockPort;
  history: HistoryPort;
  remote: RemoteControlPort;
  /** Absent where no host listens (tests, the build's pre-render). */
  hostLanguage?: HostLanguagePort;
  ownSounds: OwnSoundsPort;
  sync: SyncPort;
}
