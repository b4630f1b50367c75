// SPDX-License-Identifier: MIT
// Hears what the program plays: records the private sound server's null sink (see
// tests/desktop/sound_server.py; start it with startSoundServer() before launching the
// program) through parec, as raw 16-bit stereo at 48 kHz, and finds in it the first
// sample that is not silence and the peak.
import { type ChildProcess, spawn } from "node:child_process";
import { environment, waitFor } from "./harness";

// The null sink's monitor (sound_server.MONITOR).
const MONITOR = "fokusari_null.monitor";
const RATE = 48_000;
const CHANNELS = 2;
const BYTES_PER_FRAME = 2 * CHANNELS;
// About -54 dBFS: far above the null sink's silence (exact zeros), far below any clip.
const SILENCE = 64;

/** The monotonic clock of process.hrtime (and of Python's time.monotonic), in ms. */
export const monotonicMs = (): number => Number(process.hrtime.bigint()) / 1e6;

interface Chunk {
  firstFrame: number;
  frames: number;
  arrivedAt: number;
}

export interface Recording {
  /** Frames recorded so far. */
  frames(): number;
  /** Monotonic time (ms) of the first sound after `fromMs` (the start when absent), or null. */
  firstSoundAt(fromMs?: number): number | null;
  /** The largest magnitude from `fromMs` on, as a fraction of full scale (0 to 1). */
  peak(fromMs?: number): number;
  /** Whether some sound was recorded and the last `quietMs` were silence. */
  soundedAndEnded(quietMs?: number): boolean;
  /** Ends the recorder. */
  stop(): Promise<void>;
}

/** Starts recording the sink's monitor; resolves once the first samples arrived. */
export async function recordSound(): Promise<Recording> {
  const env = await environment();
  const recorder: ChildProcess = spawn(
    "parec",
    [
      `--device=${MONITOR}`,
      "--raw",
      "--format=s16le",
      `--rate=${RATE}`,
      `--channels=${CHANNELS}`,
      // Small fragments: a chunk's arrival time dates its samples to within them.
      "--latency-msec=10",
    ],
    { env: { ...env.env, HOME: process.env.HOME ?? env.root }, stdio: ["ignore", "pipe", "pipe"] },
  );
  let errors = "";
  recorder.stderr!.on("data", (data: Buffer) => (errors += data.toString()));
  const chunks: Chunk[] = [];
  let frames = 0;
  let pending: Buffer = Buffer.alloc(0);
  // Magnitude per frame (the louder channel), kept as it arrives.
  let levels = new Uint16Array(RATE * 60);
  recorder.stdout!.on("data", (data: Buffer) => {
    const arrivedAt = monotonicMs();
    const bytes = pending.length > 0 ? Buffer.concat([pending, data]) : data;
    const whole = bytes.length - (bytes.length % BYTES_PER_FRAME);
    pending = bytes.subarray(whole);
    const count = whole / BYTES_PER_FRAME;
    if (frames + count > levels.length) {
      const grown = new Uint16Array(Math.max(levels.length * 2, frames + count));
      grown.set(levels);
      levels = grown;
    }
    for (let i = 0; i < count; i++) {
      const left = Math.abs(bytes.readInt16LE(i * BYTES_PER_FRAME));
      const right = Math.abs(bytes.readInt16LE(i * BYTES_PER_FRAME + 2));
      levels[frames + i] = Math.max(left, right);
    }
    chunks.push({ firstFrame: frames, frames: count, arrivedAt });
    frames += count;
  });
  const ended = new Promise<void>((resolve) => recorder.once("exit", () => resolve()));

  // The last frame of a chunk was recorded when the chunk arrived.
  const timeOfFrame = (frame: number): number => {
    const chunk = chunks.find((c) => frame < c.firstFrame + c.frames)!;
    return chunk.arrivedAt - ((chunk.firstFrame + chunk.frames - 1 - frame) * 1000) / RATE;
  };
  const frameAt = (ms: number): number => {
    const chunk = chunks.find((c) => c.arrivedAt >= ms);
    if (!chunk) return frames;
    const back = Math.round(((chunk.arrivedAt - ms) * RATE) / 1000);
    return Math.max(0, chunk.firstFrame + chunk.frames - 1 - back);
  };

  const recording: Recording = {
    frames: () => frames,
    firstSoundAt(fromMs) {
      for (let i = fromMs === undefined ? 0 : frameAt(fromMs); i < frames; i++) {
        if (levels[i]! >= SILENCE) return timeOfFrame(i);
      }
      return null;
    },
    peak(fromMs) {
      let peak = 0;
      for (let i = fromMs === undefined ? 0 : frameAt(fromMs); i < frames; i++)
        peak = Math.max(peak, levels[i]!);
      return peak / 32768;
    },
    soundedAndEnded(quietMs = 300) {
      const quiet = Math.round((quietMs * RATE) / 1000);
      if (frames < quiet) return false;
      let sounded = false;
      for (let i = 0; i < frames; i++) {
        if (levels[i]! >= SILENCE) {
          if (i >= frames - quiet) return false;
          sounded = true;
        }
      }
      return sounded;
    },
    async stop() {
      recorder.kill("SIGTERM");
      await ended;
    },
  };
  await waitFor(`the recorder to start${errors ? ` (${errors})` : ""}`, () => frames > 0, {
    timeoutMs: 15_000,
    intervalMs: 20,
  }).catch(async (error: Error) => {
    await recording.stop();
    throw new Error(`${error.message}: ${errors}`);
  });
  return recording;
}
