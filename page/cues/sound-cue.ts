// Marks the edges of periods with short clips: a start clip by mode whenever the
// timer starts or resumes, and the end clip whenever a period runs out. Which clip
// and how loud is the user's choice (sound-preferences.ts), read at each edge.
import type { App } from "../app-types";
import type { Mode } from "../engine/counter-types";
import { CUE_CLIPS, START_CUES, cueSound, readSoundPreferences } from "./sound-preferences";

export const START_CLIPS: Readonly<Record<Mode, string>> = {
  Pomodoro: CUE_CLIPS.focusStart,
  "Short Break": CUE_CLIPS.shortBreakStart,
  "Long Break": CUE_CLIPS.longBreakStart,
};
export const END_CLIP = CUE_CLIPS.periodEnd;

// A clip the web view refuses is simply not heard: no retry, no message.
const ignore = (): void => undefined;

/**
 * Two responses to the Counter store. Each plays from a fresh player, so a clip
 * that is still sounding is never cut off by a later one.
 */
export function installSoundCue(app: App): void {
  const { runtime, ports } = app;
  const { audio, storage } = ports;

  runtime.observe("soundCue", {
    watch: ({ counter }) => [counter.isRunning, counter.mode],
    respond: ({ counter }) => {
      const preferences = readSoundPreferences(storage);
      // Loading every start clip up front means the first press of play is not
      // held up by a fetch.
      const players = (Object.keys(START_CUES) as Mode[]).map((mode) => {
        const sound = cueSound(preferences, START_CUES[mode]);
        return { mode, sound, player: sound && audio.load(sound.path) };
      });
      if (!counter.isRunning) return;
      const chosen = players.find(({ mode }) => mode === counter.mode);
      if (chosen?.player) chosen.player.play(chosen.sound!.gain).catch(ignore);
    },
  });

  runtime.observe("soundCue", {
    watch: ({ counter }) => [counter.isFinished, counter.mode],
    respond: ({ counter }) => {
      const sound = cueSound(readSoundPreferences(storage), "periodEnd");
      const player = sound && audio.load(sound.path);
      if (counter.isFinished && player) player.play(sound.gain).catch(ignore);
    },
  });
}
