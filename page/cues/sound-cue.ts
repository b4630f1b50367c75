// Marks the edges of periods with short clips: a start clip by mode whenever the
// timer starts or resumes, and the end clip whenever a period runs out. Which clip
// and how loud is the user's choice (sound-preferences.ts), read at each edge.
import type { App } from "../app-types";
import type { Mode } from "../engine/counter-types";
import type { AudioPort, StoragePort } from "../platform/ports";
import { t } from "../runtime/messages";
import {
  CUE_CLIPS,
  type Cue,
  type CueClip,
  START_CUES,
  cueSound,
  readOwnSoundNotices,
  readSoundPreferences,
  writeOwnSoundNotices,
} from "./sound-preferences";

export const START_CLIPS: Readonly<Record<Mode, string>> = {
  Pomodoro: CUE_CLIPS.focusStart,
  "Short Break": CUE_CLIPS.shortBreakStart,
  "Long Break": CUE_CLIPS.longBreakStart,
};
export const END_CLIP = CUE_CLIPS.periodEnd;

// A clip the web view refuses is simply not heard: no retry, no message.
const ignore = (): void => undefined;

/** Why an own file did not play, as the Sounds section tells it. */
export function ownFileFailure(error: unknown): string {
  const gone = error instanceof Error && /HTTP 404/.test(error.message);
  return gone
    ? t("The chosen file is no longer there; the standard sound played instead.")
    : t("The chosen file could not be played; the standard sound played instead.");
}

/**
 * Plays the clip; an own file that is gone or does not decode plays the cue's built-in
 * clip instead, and `failed` hears why.
 */
export function playCueClip(
  audio: AudioPort,
  clip: CueClip,
  failed: (reason: string) => void = ignore,
  player = audio.load(clip.path),
): Promise<void> {
  const played = player.play(clip.gain);
  const { fallback } = clip;
  if (fallback === undefined) return played;
  return played.catch((error: unknown) => {
    failed(ownFileFailure(error));
    return audio.load(fallback).play(clip.gain);
  });
}

/** Keeps the reason for the Sounds section, once per own file in the page's life. */
function noticeKeeper(storage: StoragePort) {
  const told = new Set<string>();
  return (cue: Cue, clip: CueClip) => (reason: string) => {
    if (told.has(clip.path)) return;
    told.add(clip.path);
    writeOwnSoundNotices(storage, { ...readOwnSoundNotices(storage), [cue]: reason });
  };
}

/**
 * Two responses to the Counter store. Each plays from a fresh player, so a clip
 * that is still sounding is never cut off by a later one.
 */
export function installSoundCue(app: App): void {
  const { runtime, ports } = app;
  const { audio, storage } = ports;
  const notice = noticeKeeper(storage);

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
      if (chosen?.sound && chosen.player)
        playCueClip(audio, chosen.sound, notice(START_CUES[chosen.mode], chosen.sound), chosen.player).catch(
          ignore,
        );
    },
  });

  runtime.observe("soundCue", {
    watch: ({ counter }) => [counter.isFinished, counter.mode],
    respond: ({ counter }) => {
      const sound = cueSound(readSoundPreferences(storage), "periodEnd");
      const player = sound && audio.load(sound.path);
      if (counter.isFinished && sound && player)
        playCueClip(audio, sound, notice("periodEnd", sound), player).catch(ignore);
    },
  });
}
