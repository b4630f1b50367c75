// Marks the edges of periods with short clips: a start clip by mode whenever the
// timer starts or resumes, and the end clip whenever a period runs out.
import type { App } from "../app-types";
import type { Mode } from "../engine/counter-types";
import type { AudioPort } from "../platform/ports";

export const START_CLIPS: Readonly<Record<Mode, string>> = {
  Pomodoro: "/sounds/start.m4a",
  "Short Break": "/sounds/short_break_start.m4a",
  "Long Break": "/sounds/long_break_start.m4a",
};
export const END_CLIP = "/sounds/end.mp3";

// A clip the web view refuses is simply not heard: no retry, no message.
const ignore = (): void => undefined;

/**
 * Two responses to the Counter store. Each plays from a fresh player, so a clip
 * that is still sounding is never cut off by a later one.
 */
export function installSoundCue(app: App): void {
  const { runtime, ports } = app;
  const { audio } = ports;

  runtime.observe("soundCue", {
    watch: ({ counter }) => [counter.isRunning, counter.mode],
    respond: ({ counter }) => {
      // Loading every start clip up front means the first press of play is not
      // held up by a fetch.
      const players = {
        Pomodoro: audio.load(START_CLIPS.Pomodoro),
        "Long Break": audio.load(START_CLIPS["Long Break"]),
        "Short Break": audio.load(START_CLIPS["Short Break"]),
      } satisfies Record<Mode, unknown>;
      if (counter.isRunning) players[counter.mode].play().catch(ignore);
    },
  });

  runtime.observe("soundCue", {
    watch: ({ counter }) => [counter.isFinished, counter.mode],
    respond: ({ counter }) => {
      const player = audio.load(END_CLIP);
      if (counter.isFinished) player.play().catch(ignore);
    },
  });
}
