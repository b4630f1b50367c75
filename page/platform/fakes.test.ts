import { describe, expect, it } from "vitest";

import { createFakeClock, createFakePorts } from "./fakes";

describe("fake clock", () => {
  it("fires due timers in deadline order, then creation order, at their own time", () => {
    const clock = createFakeClock(1000);
    const fired: string[] = [];
    const at = (name: string) => () => fired.push(`${name}@${clock.wallTime()}`);
    clock.setTimeout(at("late"), 300);
    clock.setTimeout(at("first"), 100);
    clock.setTimeout(at("tie-a"), 200);
    clock.setTimeout(at("tie-b"), 200);
    const cancelled = clock.setTimeout(at("cancelled"), 50);
    clock.clearTimeout(cancelled);
    clock.advance(250);
    expect(fired).toEqual(["first@1100", "tie-a@1200", "tie-b@1200"]);
    expect(clock.wallTime()).toBe(1250);
    clock.advance(50);
    expect(fired.at(-1)).toBe("late@1300");
    expect(clock.pending()).toBe(0);
  });

  it("repeats intervals, fires timers set by a callback within the same advance, and never goes back", () => {
    const clock = createFakeClock();
    const fired: number[] = [];
    const handle = clock.setInterval(() => {
      fired.push(clock.wallTime());
      if (fired.length === 2) clock.setTimeout(() => fired.push(-clock.wallTime()), 10);
    }, 100);
    clock.advance(350);
    expect(fired).toEqual([100, 200, -210, 300]);
    clock.clearInterval(handle);
    clock.advance(1000);
    expect(fired).toHaveLength(4);
    expect(() => clock.advance(-1)).toThrow();
  });

  it("moves the wall time alone with set() and sleep(), without firing anything", () => {
    const clock = createFakeClock();
    let fired = false;
    clock.setTimeout(() => (fired = true), 100);
    clock.set(1_700_000_000_000);
    clock.sleep(3_600_000);
    expect(fired).toBe(false);
    expect(clock.wallTime()).toBe(1_700_003_600_000);
    expect(clock.monotonic()).toBe(0);
    clock.advance(100);
    expect(fired).toBe(true);
    expect(clock.monotonic()).toBe(100);
  });

  it("fires each overdue timer once, late, after a freeze; intervals go on from then", () => {
    const clock = createFakeClock();
    const fired: string[] = [];
    clock.setTimeout(() => fired.push(`once@${clock.monotonic()}`), 100);
    clock.setInterval(() => fired.push(`every@${clock.monotonic()}`), 50);
    clock.freeze(10_000);
    expect(fired).toEqual([]);
    clock.advance(0);
    expect(fired).toEqual(["every@10000", "once@10000"]);
    clock.advance(100);
    expect(fired.slice(2)).toEqual(["every@10050", "every@10100"]);
    expect(clock.wallTime()).toBe(10_100);
  });
});

describe("fake ports", () => {
  it("records what the page sent out and can refuse storage writes", async () => {
    const ports = createFakePorts({ storage: { seeded: "1" } });
    expect(ports.storage.writes).toEqual([]);
    ports.storage.setItem("k", "v");
    ports.storage.failWrites = true;
    expect(() => ports.storage.setItem("k", "w")).toThrow(/quota/);
    expect(ports.storage.dump()).toEqual({ seeded: "1", k: "v" });

    await ports.audio.load("/a.mp3").play();
    ports.audio.failPlay = true;
    await expect(ports.audio.load("/b.mp3").play()).rejects.toThrow();
    expect(ports.audio).toMatchObject({ loaded: ["/a.mp3", "/b.mp3"], played: ["/a.mp3"] });

    ports.notifications.answer = "denied";
    await expect(ports.notifications.requestPermission()).resolves.toBe("denied");
    expect(ports.notifications.permission()).toBe("denied");

    // Another window's view: only changed texts written elsewhere are passed on.
    ports.storage.failWrites = false;
    const other = ports.storage.openAnother();
    const heard: Array<string | null> = [];
    ports.storage.subscribe((key) => heard.push(key));
    other.subscribe(() => heard.push("echo"));
    other.setItem("k", "v");
    other.setItem("k", "x");
    expect(ports.storage.deliver()).toBe(1);
    expect(heard).toEqual(["k"]);
    // Two windows that answer each change with one of their own never fall quiet.
    ports.storage.subscribe(() => ports.storage.setItem("k", `${ports.storage.getItem("k")}!`));
    other.subscribe(() => other.setItem("k", `${other.getItem("k")}?`));
    other.setItem("k", "y");
    expect(() => ports.storage.deliver()).toThrow(/keep coming/);

    ports.document.setLeaveGuard(true);
    ports.document.setTitle("x");
    expect(ports.document).toMatchObject({ leaveGuard: true, title: "x" });
  });
});
