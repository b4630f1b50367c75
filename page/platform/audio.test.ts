import { describe, expect, it } from "vitest";

import { createBrowserAudio, type AudioBackend } from "./audio";

/** A backend that serves a fixed set of files and records what the adapter did with them. */
function fakeBackend(files: Record<string, string>, refusePlay = false) {
  const fetched: string[] = [];
  const played: string[] = [];
  let players = 0;
  const failing = new Set<string>();
  const backend: AudioBackend = {
    async fetch(path) {
      fetched.push(path);
      if (failing.has(path)) throw new TypeError("network down");
      const body = files[path];
      return body === undefined
        ? new Response("not found", { status: 404 })
        : new Response(body, { headers: { "Content-Type": "audio/mpeg" } });
    },
    createObjectURL: (blob) => `blob:${blob.size}:${blob.type}`,
    createPlayer(url) {
      const id = ++players;
      return {
        play: async () => {
          if (refusePlay) throw new DOMException("refused", "NotAllowedError");
          played.push(`${id} ${url}`);
        },
      };
    },
  };
  return { backend, fetched, played, failing };
}

describe("browser audio", () => {
  it("fetches a clip once and plays each load from a fresh player on a blob URL", async () => {
    const { backend, fetched, played } = fakeBackend({ "/sounds/end.mp3": "abcd" });
    const audio = createBrowserAudio(backend);

    const unplayed = audio.load("/sounds/end.mp3");
    await audio.load("/sounds/end.mp3").play();
    await audio.load("/sounds/end.mp3").play();

    expect(unplayed).toBeDefined();
    expect(fetched).toEqual(["/sounds/end.mp3"]);
    expect(played).toEqual(["1 blob:4:audio/mpeg", "2 blob:4:audio/mpeg"]);
  });

  it("rejects the play of a clip that cannot be had, and fetches it again next time", async () => {
    const { backend, fetched, played, failing } = fakeBackend({ "/sounds/end.mp3": "abcd" });
    const audio = createBrowserAudio(backend);

    await expect(audio.load("/sounds/missing.mp3").play()).rejects.toThrow("HTTP 404");
    failing.add("/sounds/end.mp3");
    await expect(audio.load("/sounds/end.mp3").play()).rejects.toThrow("network down");
    failing.delete("/sounds/end.mp3");
    await audio.load("/sounds/end.mp3").play();

    expect(fetched).toEqual(["/sounds/missing.mp3", "/sounds/end.mp3", "/sounds/end.mp3"]);
    expect(played).toEqual(["1 blob:4:audio/mpeg"]);
  });

  it("passes a refused play on as a rejection", async () => {
    const { backend } = fakeBackend({ "/sounds/start.m4a": "x" }, true);
    await expect(createBrowserAudio(backend).load("/sounds/start.m4a").play()).rejects.toThrow(
      "refused",
    );
  });
});
