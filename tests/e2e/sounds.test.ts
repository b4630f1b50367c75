// SPDX-License-Identifier: MIT
// The clips as a person hears them: the program plays on a private sound server whose
// output is a null sink, and the test records that sink (tests/e2e/sound.ts).
import { beforeAll, describe, expect, it } from "vitest";
import { execFileSync } from "node:child_process";
import {
  closeSync,
  ftruncateSync,
  mkdirSync,
  mkdtempSync,
  openSync,
  readFileSync,
  readdirSync,
  rmSync,
  symlinkSync,
  writeFileSync,
} from "node:fs";
import os from "node:os";
import path from "node:path";
import { By, type WebDriver } from "selenium-webdriver";
import {
  type LaunchedApp,
  launchApp,
  openFromCornerMenu,
  pageEval,
  reloadPage,
  startSoundServer,
  waitFor,
  waitForClickable,
} from "./harness";
import { type Recording, monotonicMs, recordSound } from "./sound";

// The clips' peaks as decoded (ffmpeg's volumedetect): the AAC start clip overshoots the
// -5 dBFS it was made with (scripts/make-sounds.sh); the MP3 end clip keeps it.
const START_PEAK = 10 ** (-2.5 / 20);
const END_PEAK = 10 ** (-5 / 20);
// Within 3 dB, half of what a 50 % volume takes off: the start clip's recorded peak was
// between -4.9 and -2.5 dBFS from one run to the next: its peak, the encoder's overshoot,
// lies 14 ms into the clip, and a run may lose the first milliseconds as the output wakes.
const atLevel = (peak: number, level: number) => {
  expect(peak).toBeGreaterThan(level * 10 ** (-3 / 20));
  expect(peak).toBeLessThan(level * 10 ** (3 / 20));
};

beforeAll(startSoundServer, 60_000);

// The program on one-minute periods, with its clips decoded and its output at rest.
async function oneMinuteProgram(): Promise<LaunchedApp> {
  const app = await launchApp();
  await app.driver.executeScript(
    `localStorage.setItem("timers", '{"Pomodoro":1,"Short Break":1,"Long Break":1,"LongBreakInterval":4}')`,
  );
  await reloadPage(app.driver);
  await waitFor("the clips to be decoded and the output at rest", () =>
    app.driver.executeScript<boolean>(
      `const { fetches, audioStates } = window.fokusariAutomation;
       return fetches.filter((url) => url.includes("/sounds/")).length >= 4 && audioStates.join() === "suspended";`,
    ),
  );
  return app;
}

const soundAfter = (recording: Recording, fromMs: number, what: string, timeoutMs = 15_000) =>
  waitFor(what, () => recording.firstSoundAt(fromMs) ?? undefined, { timeoutMs, intervalMs: 20 });

describe("the clips on a real sound server", () => {
  it("the start clip sounds within 0.5 s of play, the end clip within 0.5 s of the period's end, at the clips' level", async () => {
    const app = await oneMinuteProgram();
    const recording = await recordSound();
    try {
      const start = await waitForClickable(app.driver, 'button[aria-label="Start timer"]');
      const pressed = monotonicMs();
      await start.click();
      const started = await soundAfter(recording, pressed, "the start clip");
      expect(started - pressed).toBeLessThan(500);
      await waitFor("the start clip to end", () => recording.soundedAndEnded(), { timeoutMs: 15_000 });
      atLevel(recording.peak(), START_PEAK);

      // The notification is sent at the period's end; its arrival marks that moment.
      const quietFrom = monotonicMs();
      const [notification] = await waitFor(
        "the notification at the end of the period",
        () => (app.notifications().length > 0 ? app.notifications() : undefined),
        { timeoutMs: 90_000, intervalMs: 50 },
      );
      const periodEnd = notification!.at * 1000;
      const ended = await soundAfter(recording, quietFrom, "the end clip");
      expect(Math.abs(ended - periodEnd)).toBeLessThan(500);
      await waitFor("the end clip to end", () => recording.soundedAndEnded(), { timeoutMs: 15_000 });
      atLevel(recording.peak(quietFrom), END_PEAK);
    } finally {
      await recording.stop();
      await app.close();
    }
  }, 180_000);
});

// The Preferences dialog's Sounds section, driven as a person does.
const cueBox = (cue: string) => `#preferencesModal fieldset[data-cue="${cue}"]`;

async function openPreferences(driver: WebDriver) {
  await openFromCornerMenu(driver, "Preferences");
  await waitForClickable(driver, `${cueBox("periodEnd")} .sounds__play`);
}

async function closePreferences(driver: WebDriver) {
  await (await waitForClickable(driver, "#preferencesModal .titled-dialog__close")).click();
  await waitFor("the dialog to close", () =>
    driver.executeScript<boolean>(`return document.querySelector("#preferencesModal")?.open === false`),
  );
}

// A range input takes a value as a dragged thumb gives it: set, then announced.
async function setVolume(driver: WebDriver, cue: string, percent: number) {
  await driver.executeScript(
    `const input = document.querySelector(arguments[0]);
     Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(input, String(arguments[1]));
     input.dispatchEvent(new Event("input", { bubbles: true }));`,
    `${cueBox(cue)} .sounds__volume`,
    percent,
  );
  await waitFor(
    `${cue} at ${percent} %`,
    async () =>
      (await driver.findElement(By.css(`${cueBox(cue)} .sounds__volume-value`)).getText()) === `${percent} %`,
  );
}

async function setSound(driver: WebDriver, cue: string, label: string) {
  await driver.findElement(By.css(`${cueBox(cue)} .sounds__sound`)).click();
  await driver
    .findElement(By.xpath(`//fieldset[@data-cue="${cue}"]//option[normalize-space(.)="${label}"]`))
    .click();
}

// What one action makes the program play, from the action to the end of the sound.
async function heard(action: () => Promise<void>) {
  const recording = await recordSound();
  try {
    const from = monotonicMs();
    await action();
    const onset = await soundAfter(recording, from, "a sound");
    await waitFor("the sound to end", () => recording.soundedAndEnded(), { timeoutMs: 15_000 });
    return { latency: onset - from, peak: recording.peak(from) };
  } finally {
    await recording.stop();
  }
}

describe("each cue's sound and volume", () => {
  it("50 % halves the recorded peak; none, 0 % and mute leave the start of a period silent", async () => {
    const app = await launchApp();
    try {
      const { driver } = app;
      await openPreferences(driver);
      const playEnd = async () =>
        (await driver.findElement(By.css(`${cueBox("periodEnd")} .sounds__play`))).click();
      const full = await heard(playEnd);
      atLevel(full.peak, END_PEAK);
      await setVolume(driver, "periodEnd", 50);
      const half = await heard(playEnd);
      expect(half.peak / full.peak).toBeGreaterThan(0.45);
      expect(half.peak / full.peak).toBeLessThan(0.55);
      await setVolume(driver, "periodEnd", 100);

      // Each way of silencing the focus start, then the timer started and paused; the
      // end clip played afterwards must be the first sound of the recording.
      const silencers: [string, () => Promise<void>][] = [
        ["none", () => setSound(driver, "focusStart", "None")],
        [
          "0 %",
          async () => {
            await setSound(driver, "focusStart", "Standard");
            await setVolume(driver, "focusStart", 0);
          },
        ],
        [
          "mute",
          async () => {
            await setVolume(driver, "focusStart", 100);
            await (await driver.findElement(By.css("#preferencesModal .sounds__mute input"))).click();
          },
        ],
      ];
      for (const [what, silence] of silencers) {
        await silence();
        await closePreferences(driver);
        const recording = await recordSound();
        try {
          const pressed = monotonicMs();
          await (await waitForClickable(driver, 'button[aria-label="Start timer"]')).click();
          await (await waitForClickable(driver, 'button[aria-label="Pause timer"]')).click();
          await waitForClickable(driver, 'button[aria-label="Start timer"]');
          await openPreferences(driver);
          const control = monotonicMs();
          await playEnd();
          await waitFor("the end clip to end", () => recording.soundedAndEnded(), { timeoutMs: 15_000 });
          expect(recording.firstSoundAt(pressed), what).toBeGreaterThan(control);
        } finally {
          await recording.stop();
        }
      }
    } finally {
      await app.close();
    }
  }, 240_000);
});

// A WAV file of a sine: 16-bit mono, at 48 kHz unless told.
function toneWav(hz: number, seconds: number, amplitude = 16_000, rate = 48_000): Buffer {
  const frames = Math.round(rate * seconds);
  const wav = Buffer.alloc(44 + frames * 2);
  wav.write("RIFF", 0, "latin1");
  wav.writeUInt32LE(36 + frames * 2, 4);
  wav.write("WAVEfmt ", 8, "latin1");
  wav.writeUInt32LE(16, 16);
  wav.writeUInt16LE(1, 20);
  wav.writeUInt16LE(1, 22);
  wav.writeUInt32LE(rate, 24);
  wav.writeUInt32LE(rate * 2, 28);
  wav.writeUInt16LE(2, 32);
  wav.writeUInt16LE(16, 34);
  wav.write("data", 36, "latin1");
  wav.writeUInt32LE(frames * 2, 40);
  for (let i = 0; i < frames; i++)
    wav.writeInt16LE(Math.round(amplitude * Math.sin((2 * Math.PI * hz * i) / rate)), 44 + i * 2);
  return wav;
}

describe("own sound files", () => {
  it("are served to the page from the data folder by the names the host makes, and nothing else is", async () => {
    const app = await launchApp();
    try {
      const data = path.join(app.dataHome, "com.fokusari.dev");
      mkdirSync(path.join(data, "sounds"), { recursive: true });
      writeFileSync(path.join(data, "sounds", "own-0123456789abcdef.wav"), toneWav(440, 1));
      writeFileSync(path.join(data, "private.wav"), toneWav(440, 1));
      // A link planted under a name the host could have made.
      symlinkSync(path.join(data, "private.wav"), path.join(data, "sounds", "own-fedcba9876543210.wav"));

      const answers = await pageEval<Record<string, unknown>>(
        app.driver,
        `const answers = {};
         for (const path of ["/own-sounds/own-0123456789abcdef.wav", "/own-sounds/own-fedcba9876543210.wav",
                             "/own-sounds/..%2Fprivate.wav", "/own-sounds/own-0000000000000000.ogg"]) {
           const response = await fetch(path);
           answers[path] = response.status;
           if (response.ok) {
             const sound = await new OfflineAudioContext(1, 1, 48000).decodeAudioData(await response.arrayBuffer());
             answers.seconds = sound.duration;
           }
         }
         return answers;`,
      );
      expect(answers).toEqual({
        "/own-sounds/own-0123456789abcdef.wav": 200,
        seconds: 1,
        "/own-sounds/own-fedcba9876543210.wav": 404,
        "/own-sounds/..%2Fprivate.wav": 404,
        "/own-sounds/own-0000000000000000.ogg": 404,
      });
    } finally {
      await app.close();
    }
  }, 120_000);
});

// Own files are chosen through the automation build's stand-in for the file chooser: it
// takes the path written in the data folder's automation-pick-own-sound.
const dataFolder = (app: LaunchedApp) => path.join(app.dataHome, "com.fokusari.dev");
const ownCopies = (app: LaunchedApp) => {
  try {
    return readdirSync(path.join(dataFolder(app), "sounds")).filter((name) => name.startsWith("own-"));
  } catch {
    return [];
  }
};

/** Picks `file` for the cue from "Own file…"; what the section shows once it is taken or refused. */
async function chooseOwnFile(app: LaunchedApp, cue: string, file: string) {
  mkdirSync(dataFolder(app), { recursive: true });
  writeFileSync(path.join(dataFolder(app), "automation-pick-own-sound"), file);
  await setSound(app.driver, cue, "Own file…");
  return waitFor(
    "the file to be taken or refused",
    async () => {
      const [sound, message, busy] = await app.driver.executeScript<[string, string, boolean]>(
        `const box = document.querySelector(arguments[0]);
       const select = box.querySelector(".sounds__sound");
       return [select.value, box.querySelector(".sounds__message").textContent, select.disabled];`,
        cueBox(cue),
      );
      return !busy && (sound === "file" || message !== "") ? { sound, message } : undefined;
    },
    { timeoutMs: 30_000 },
  );
}

const cueMessage = (driver: WebDriver, cue: string) =>
  driver.executeScript<string>(
    `return document.querySelector(arguments[0]).textContent`,
    `${cueBox(cue)} .sounds__message`,
  );

// A sine of known level: the own file, not a built-in clip, is what sounds.
const TONE_PEAK = 0.125;
const atToneLevel = (peak: number) => {
  expect(peak).toBeGreaterThan(TONE_PEAK * 10 ** (-1.5 / 20));
  expect(peak).toBeLessThan(TONE_PEAK * 10 ** (1.5 / 20));
};

function toneOgg(folder: string): string {
  const file = path.join(folder, "tone.ogg");
  execFileSync("ffmpeg", [
    "-v",
    "error",
    "-y",
    "-f",
    "lavfi",
    "-i",
    "sine=frequency=440:sample_rate=48000:duration=1",
    "-c:a",
    "libvorbis",
    "-q:a",
    "6",
    file,
  ]);
  return file;
}

describe("own sound files, chosen in Preferences", () => {
  it("an own WAV and an own Ogg play at their level; a copy gone later plays the built-in clip and says why, once", async () => {
    const files = mkdtempSync(path.join(os.tmpdir(), "fokusari-own-"));
    writeFileSync(path.join(files, "tone.wav"), toneWav(440, 1, 4096));
    const ogg = toneOgg(files);
    const app = await launchApp();
    try {
      const { driver } = app;
      await openPreferences(driver);
      for (const [cue, file] of [
        ["periodEnd", path.join(files, "tone.wav")],
        ["focusStart", ogg],
      ] as const) {
        expect(await chooseOwnFile(app, cue, file)).toEqual({ sound: "file", message: "" });
        const own = await heard(async () =>
          (await driver.findElement(By.css(`${cueBox(cue)} .sounds__play`))).click(),
        );
        atToneLevel(own.peak);
      }
      expect(
        ownCopies(app)
          .map((name) => path.extname(name))
          .sort(),
      ).toEqual([".ogg", ".wav"]);

      // The focus start's copy goes; after a reload nothing of it is held in memory.
      rmSync(
        path.join(
          dataFolder(app),
          "sounds",
          ownCopies(app).find((name) => name.endsWith(".ogg"))!,
        ),
      );
      await closePreferences(driver);
      await reloadPage(driver);
      const fallback = await heard(async () =>
        (await waitForClickable(driver, 'button[aria-label="Start timer"]')).click(),
      );
      atLevel(fallback.peak, START_PEAK);
      await openPreferences(driver);
      expect(await cueMessage(driver, "focusStart")).toBe(
        "The chosen file is no longer there; the standard sound played instead.",
      );
      await closePreferences(driver);
      await openPreferences(driver);
      expect(await cueMessage(driver, "focusStart")).toBe("");
    } finally {
      await app.close();
      rmSync(files, { recursive: true, force: true });
    }
  }, 240_000);

  it("refuses what cannot be a cue with a message naming why, changing nothing, the timer counting on", async () => {
    const files = mkdtempSync(path.join(os.tmpdir(), "fokusari-own-"));
    const file = (name: string, bytes: string | Buffer) => {
      writeFileSync(path.join(files, name), bytes);
      return path.join(files, name);
    };
    const app = await launchApp();
    try {
      const { driver } = app;
      const ogg = readFileSync(toneOgg(files));
      const sparse = path.join(files, "huge.wav");
      const handle = openSync(sparse, "w");
      writeFileSync(handle, toneWav(440, 0.1));
      ftruncateSync(handle, 200 * 1024 * 1024);
      closeSync(handle);
      symlinkSync("/dev/zero", path.join(files, "zero.wav"));
      const damaged = toneWav(440, 1);
      damaged.fill(0x5a, 12);

      const cases: [string, () => string, RegExp][] = [
        ["zero-length", () => file("empty.wav", ""), /^The file is empty/],
        [
          "text named .mp3",
          () => file("notes.mp3", "Remember the milk.\n".repeat(20)),
          /^This is not an audio file/,
        ],
        [
          "truncated",
          () => file("cut.ogg", ogg.subarray(0, 200)),
          /cannot be played: it is damaged, cut short/,
        ],
        ["damaged", () => file("damaged.wav", damaged), /cannot be played: it is damaged, cut short/],
        ["longer than 60 s", () => file("long.wav", toneWav(440, 61, 4096, 8_000)), /longer than 60 seconds/],
        ["200 MB sparse", () => sparse, /larger than 20 MB/],
        [
          "symlink to /dev/zero",
          () => path.join(files, "zero.wav"),
          /not an audio file: it is a folder, a device or a pipe/,
        ],
        [
          "removed between choosing and copying",
          () => path.join(files, "gone.wav"),
          /^The file is no longer there/,
        ],
        [
          "a data folder the copy cannot be written into",
          () => {
            // Root may write anywhere: a file where the folder belongs stops any user.
            rmSync(path.join(dataFolder(app), "sounds"), { recursive: true, force: true });
            writeFileSync(path.join(dataFolder(app), "sounds"), "");
            return file("fine.wav", toneWav(440, 1));
          },
          /^The sound cannot be kept in the data folder/,
        ],
      ];

      await (await waitForClickable(driver, 'button[aria-label="Start timer"]')).click();
      const title = () => driver.executeScript<string>("return document.title");
      const startedAs = await title();
      const before = await driver.executeScript<string>(`return localStorage.getItem("soundPreferences")`);
      for (const [what, make, reason] of cases) {
        await openPreferences(driver);
        const answer = await chooseOwnFile(app, "periodEnd", make());
        expect(answer.sound, what).toBe("own");
        expect(answer.message, what).toMatch(reason);
        expect(ownCopies(app), what).toEqual([]);
        await closePreferences(driver);
      }
      expect(await driver.executeScript<string>(`return localStorage.getItem("soundPreferences")`)).toBe(
        before,
      );
      await waitForClickable(driver, 'button[aria-label="Pause timer"]');
      await waitFor("the timer to count on", async () => (await title()) !== startedAs);
    } finally {
      await app.close();
      rmSync(files, { recursive: true, force: true });
    }
  }, 240_000);
});
