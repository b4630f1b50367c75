// Plays the page's clips. WebKit's media player refuses URLs of the app's own
// scheme, so each clip is fetched once from the app origin and then played from a
// blob: URL that lives as long as the page; every play gets a fresh player.
import type { AudioPort } from "./ports";

export interface AudioBackend {
  fetch(path: string): Promise<Response>;
  createObjectURL(blob: Blob): string;
  /** A new media element for the URL; nothing else holds on to it. */
  createPlayer(url: string): { play(): Promise<void> };
}

/**
 * A media element that lets go of its media pipeline once its clip is over. A dropped
 * element keeps the pipeline until it is garbage collected, which native memory does
 * not hurry: 120 plays left the web process 335 MiB larger that way.
 */
export function createReleasingPlayer(url: string): HTMLAudioElement {
  const audio = new Audio(url);
  const release = () => {
    audio.removeAttribute("src");
    audio.load();
  };
  audio.addEventListener("ended", release, { once: true });
  audio.addEventListener("error", release, { once: true });
  return audio;
}

const browserBackend: AudioBackend = {
  fetch: (path) => fetch(path),
  createObjectURL: (blob) => URL.createObjectURL(blob),
  createPlayer: createReleasingPlayer,
};

export function createBrowserAudio(backend: AudioBackend = browserBackend): AudioPort {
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
