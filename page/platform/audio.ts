// Plays the page's clips through Web Audio: each clip is fetched from the app origin
// and decoded once, when the page first loads it, and every play starts a new
// one-shot source on that decoded sound. Media elements were tried first: each one builds a
// media pipeline, and over one-minute periods the web process grew by about a
// megabyte a minute with a new element per play and still by half that with the
// elements reused. A source node on a decoded buffer holds no pipeline of its own.
import type { AudioPort } from "./ports";

/** The audio output the clips play on; `Clip` is a decoded sound. */
export interface ClipOutput<Clip> {
  decode(data: ArrayBuffer): Promise<Clip>;
  /**
   * Starts the clip on a new source now, scaled by `gain`; `ended` runs once it has
   * sounded to its end.
   */
  start(clip: Clip, gain: number, ended: () => void): void;
  /** How long the clip plays. */
  seconds(clip: Clip): number;
  /** The output renders only between resume and suspend. */
  resume(): Promise<void>;
  suspend(): Promise<void>;
}

export interface AudioBackend<Clip = unknown> {
  fetch(path: string): Promise<Response>;
  output: ClipOutput<Clip>;
}

/**
 * One AudioContext, made on the first decode. It renders only while a clip sounds:
 * a running context keeps an audio thread busy even in silence. It is suspended as
 * soon as it is made; opening the output still completes in the background (about
 * half a second here), so the first clip starts within milliseconds of its play.
 */
export function createWebAudioOutput(): ClipOutput<AudioBuffer> {
  let context: AudioContext | undefined;
  const audioContext = () => {
    if (!context) {
      context = new AudioContext();
      context.suspend().catch(() => undefined);
    }
    return context;
  };
  return {
    decode: (data) => audioContext().decodeAudioData(data),
    start(clip, gain, ended) {
      const source = new AudioBufferSourceNode(audioContext(), { buffer: clip });
      // The gain is applied in the program's own path: a stream volume asked of the sound
      // server may be ignored. At full level the clip goes out untouched, as it always did.
      const level = gain < 1 ? new GainNode(audioContext(), { gain }) : undefined;
      if (level) {
        source.connect(level);
        level.connect(audioContext().destination);
      } else {
        source.connect(audioContext().destination);
      }
      source.addEventListener(
        "ended",
        () => {
          source.disconnect();
          level?.disconnect();
          ended();
        },
        { once: true },
      );
      source.start();
    },
    seconds: (clip) => clip.duration,
    resume: () => audioContext().resume(),
    suspend: () => audioContext().suspend(),
  };
}

/**
 * The bench variant's port: each load and play is posted to the host, which plays the
 * clip itself; no audio output is opened in the page. `seconds` is not known here.
 */
export function createHostAudio(): AudioPort {
  const post = (message: object) => {
    const host = (
      globalThis as {
        webkit?: { messageHandlers?: { fokusariHostSound?: { postMessage(text: string): void } } };
      }
    ).webkit?.messageHandlers?.fokusariHostSound;
    if (!host) throw new Error("no host player");
    host.postMessage(JSON.stringify(message));
  };
  return {
    load(path) {
      post({ op: "load", path });
      return {
        play: async (gain = 1) => post({ op: "play", path, gain }),
        seconds: async () => 0,
      };
    },
    forget: () => undefined,
  };
}

const browserBackend = (): AudioBackend<AudioBuffer> => ({
  fetch: (path) => fetch(path),
  output: createWebAudioOutput(),
});

export function createBrowserAudio<Clip>(backend: AudioBackend<Clip>): AudioPort;
export function createBrowserAudio(): AudioPort;
export function createBrowserAudio(backend: AudioBackend<unknown> = browserBackend()): AudioPort {
  const { output } = backend;
  // Per path: the clip fetched and decoded, from the first load. A failure forgets it,
  // so a later load tries again instead of staying silent.
  const clips = new Map<string, Promise<unknown>>();

  function clip(path: string): Promise<unknown> {
    const known = clips.get(path);
    if (known) return known;
    const sound = backend
      .fetch(path)
      .then((response) => {
        if (!response.ok) throw new Error(`${path}: HTTP ${response.status}`);
        return response.arrayBuffer();
      })
      .then((data) => output.decode(data));
    clips.set(path, sound);
    sound.catch(() => {
      if (clips.get(path) === sound) clips.delete(path);
    });
    return sound;
  }

  let sounding = 0;
  const ended = () => {
    sounding -= 1;
    // A refused suspend only leaves the output running; the next play resumes it anyway.
    if (sounding === 0) output.suspend().catch(() => undefined);
  };

  return {
    load(path) {
      // Decoded ahead, so a play is not held up by it (the first decode of a
      // format takes a few hundred milliseconds).
      clip(path).catch(() => undefined);
      return {
        // Async so that a refusal of any kind arrives as a rejected promise.
        play: async (gain = 1) => {
          const level = Number.isFinite(gain) ? Math.min(1, Math.max(0, gain)) : 1;
          const sound = await clip(path);
          sounding += 1;
          try {
            await output.resume();
            output.start(sound, level, ended);
          } catch (error) {
            ended();
            throw error;
          }
        },
        seconds: async () => output.seconds(await clip(path)),
      };
    },
    forget(path) {
      clips.delete(path);
    },
  };
}
