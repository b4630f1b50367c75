import { describe, expect, it } from "vitest";

import { createBrowserAudio, type AudioBackend } from "./audio";

/**
 * A backend serving a fixed set of files on an output that records, in order, what
 * the adapter asked of it. Decoding turns the bytes into their text; each started
 * source gets a number and can be ended by hand.
 */
function fakeBackend(files: Record<string, string>) {
  const log: string[] = [];
  const fetched: string[] = [];
  const sources: (() => void)[] = [];
  const failing = { fetch: new Set<string>(), decode: false, resume: false };
  const backend: AudioBackend<string> = {
    async fetch(path) {
      fetched.push(path);
      if (failing.fetch.has(path)) throw new TypeError("network down");
      const body = files[path];
      return body === undefined ? new Response("not found", { status: 404 }) : new Response(body);
    },
    output: {
      async decode(data) {
        log.push("decode");
        if (failing.decode) throw new DOMException("bad data", "EncodingError");
        return new TextDecoder().decode(data);
      },
      start(clip, gain, ended) {
        log.push(`start ${sources.length} ${clip}${gain === 1 ? "" : ` at ${gain}`}`);
        sources.push(ended);
      },
      seconds: (clip) => clip.length,
      async resume() {
        log.push("resume");
        if (failing.resume) throw new DOMException("refused", "NotAllowedError");
      },
      async suspend() {
        log.push("suspend");
      },
    },
  };
  return { backend, log, fetched, sources, failing };
}

describe("browser audio", () => {
  it("fetches and decodes a clip once, on its first load, and plays each play on a new source", async () => {
    const { backend, log, fetched } = fakeBackend({ "/sounds/end.mp3": "end" });
    const audio = createBrowserAudio(backend);

    const unplayed = audio.load("/sounds/end.mp3");
    await new Promise((resolve) => setTimeout(resolve));
    expect(fetched).toEqual(["/sounds/end.mp3"]);
    expect(log).toEqual(["decode"]);

    await audio.load("/sounds/end.mp3").play();
    await unplayed.play();
    expect(fetched).toEqual(["/sounds/end.mp3"]);
    expect(log).toEqual(["decode", "resume", "start 0 end", "resume", "start 1 end"]);
  });

  it("tells a clip's length from the one decode, and a forgotten clip is fetched again", async () => {
    const { backend, fetched } = fakeBackend({ "/own-sounds/own-0123456789abcdef.wav": "tone" });
    const audio = createBrowserAudio(backend);
    const path = "/own-sounds/own-0123456789abcdef.wav";
    expect(await audio.load(path).seconds()).toBe(4);
    await audio.load(path).play();
    expect(fetched).toEqual([path]);
    audio.forget(path);
    await audio.load(path).play();
    expect(fetched).toEqual([path, path]);
  });

  it.each([
    { gain: undefined, heard: "start 0 end" },
    { gain: 1, heard: "start 0 end" },
    { gain: 0.5, heard: "start 0 end at 0.5" },
    { gain: 0, heard: "start 0 end at 0" },
    { gain: 3, heard: "start 0 end" },
    { gain: -1, heard: "start 0 end at 0" },
    { gain: Number.NaN, heard: "start 0 end" },
  ])("plays at gain $gain, kept within 0 to 1", async ({ gain, heard }) => {
    const { backend, log } = fakeBackend({ "/sounds/end.mp3": "end" });
    await createBrowserAudio(backend).load("/sounds/end.mp3").play(gain);
    expect(log.at(-1)).toBe(heard);
  });

  it("renders only while a clip sounds: suspends when the last overlapping clip ends", async () => {
    const { backend, log, sources } = fakeBackend({
      "/sounds/end.mp3": "end",
      "/sounds/start.m4a": "start",
    });
    const audio = createBrowserAudio(backend);

    await audio.load("/sounds/end.mp3").play();
    await audio.load("/sounds/start.m4a").play();
    sources[0]!();
    expect(log.at(-1)).toBe("start 1 start");
    sources[1]!();
    expect(log.at(-1)).toBe("suspend");

    await audio.load("/sounds/start.m4a").play();
    sources[2]!();
    expect(log.filter((entry) => entry === "suspend")).toHaveLength(2);
  });

  it("rejects the play of a clip that cannot be had, and fetches and decodes it again next time", async () => {
    const { backend, log, fetched, failing } = fakeBackend({ "/sounds/end.mp3": "end" });
    const audio = createBrowserAudio(backend);

    await expect(audio.load("/sounds/missing.mp3").play()).rejects.toThrow("HTTP 404");
    failing.fetch.add("/sounds/end.mp3");
    await expect(audio.load("/sounds/end.mp3").play()).rejects.toThrow("network down");
    failing.fetch.delete("/sounds/end.mp3");
    failing.decode = true;
    await expect(audio.load("/sounds/end.mp3").play()).rejects.toThrow("bad data");
    failing.decode = false;
    await audio.load("/sounds/end.mp3").play();

    expect(fetched.filter((path) => path === "/sounds/end.mp3")).toHaveLength(3);
    expect(log).toEqual(["decode", "decode", "resume", "start 0 end"]);
  });

  it("passes a refused output on as a rejection and still suspends after the next clip", async () => {
    const { backend, log, sources, failing } = fakeBackend({ "/sounds/start.m4a": "start" });
    const audio = createBrowserAudio(backend);

    failing.resume = true;
    await expect(audio.load("/sounds/start.m4a").play()).rejects.toThrow("refused");
    failing.resume = false;
    await audio.load("/sounds/start.m4a").play();
    sources[0]!();

    expect(log).toEqual(["decode", "resume", "suspend", "resume", "start 0 start", "suspend"]);
  });
});
