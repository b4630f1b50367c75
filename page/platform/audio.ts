// Plays the page's clips. WebKit's media player refuses URLs of the app's own
// scheme, so each clip is fetched once from the app origin and then played from a
// blob: URL that lives as long as the page.
import type { AudioPort } from "./ports";

export interface AudioBackend {
  fetch(path: string): Promise<Response>;
  createObjectURL(blob: Blob): string;
  /** A player for the URL that is free to play it from its start now. */
  createPlayer(url: string): { play(): Promise<void> };
}

/**
 * Players on media elements, each element kept for its clip once the clip is over
 * and played again from its start by a later play of that clip. Every new element
 * builds a media pipeline, and the web process does not give a finished pipeline's
 * memory back: with a new element per play, an hour of one-minute periods left the
 * web process about 1.5 MiB a minute larger, even with each element emptied. An
 * element still sounding is never taken, so clips still overlap and play to their
 * end. An element that failed is emptied and dropped.
 */
export function createElementPool(newElement: (url: string) => HTMLAudioElement = (url) => new Audio(url)) {
  const idle = new Map<string, HTMLAudioElement[]>();
  const idleFor = (url: string) => idle.get(url) ?? idle.set(url, []).get(url)!;

  return (url: string) => ({
    play: async () => {
      const audio = idleFor(url).pop() ?? newElement(url);
      const over = new AbortController();
      const finish = (reusable: boolean) => {
        if (over.signal.aborted) return;
        over.abort();
        if (reusable) {
          idleFor(url).push(audio);
        } else {
          audio.removeAttribute("src");
          audio.load();
        }
      };
      audio.addEventListener("ended", () => finish(true), { signal: over.signal });
      audio.addEventListener("error", () => finish(false), { signal: over.signal });
      audio.currentTime = 0;
      try {
        await audio.play();
      } catch (error) {
        // Refused before it sounded (autoplay policy, for one): free for the next play.
        finish(true);
        throw error;
      }
    },
  });
}

const browserBackend = (): AudioBackend => ({
  fetch: (path) => fetch(path),
  createObjectURL: (blob) => URL.createObjectURL(blob),
  createPlayer: createElementPool(),
});

export function createBrowserAudio(backend: AudioBackend = browserBackend()): AudioPort {
  const clips = new Map<string, Promise<string>>();

  function clipUrl(path: string): Promise<string> {
    const known = clips.get(path);
    if (known) return known;
    const url = backend.fetch(path).then(async (response) => {
      if (!response.ok) throw new Error(`${path}: HTTP ${response.status}`);
      return backend.createObjectURL(await response.blob());
    });
    clips.set(path, url);
    // Forget a failed fetch, so that a later cue tries again instead of staying silent.
    url.catch(() => {
      if (clips.get(path) === url) clips.delete(path);
    });
    return url;
  }

  return {
    load(path) {
      const url = clipUrl(path);
      return {
        // Async so that a refusal of any kind arrives as a rejected promise.
        play: async () => {
          await backend.createPlayer(await url).play();
        },
      };
    },
  };
}
