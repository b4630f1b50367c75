// What the user chose to hear at each edge of a period: a sound (the cue's own clip, another
// built-in or none) and its volume, and one switch that mutes every cue. Kept under a key
// of its own; with nothing stored, every cue plays its own clip at full level as before.
import type { Mode } from "../engine/counter-types";
import type { StoragePort } from "../platform/ports";
import { isPlainObject, parseJson } from "../runtime/stored-values";

export const SOUND_PREFERENCES_KEY = "soundPreferences";

export const CUES = ["focusStart", "shortBreakStart", "longBreakStart", "periodEnd"] as const;
export type Cue = (typeof CUES)[number];

/** The cue's own clip (what plays when nothing was chosen). */
export const CUE_CLIPS: Readonly<Record<Cue, string>> = {
  focusStart: "/sounds/start.m4a",
  shortBreakStart: "/sounds/short_break_start.m4a",
  longBreakStart: "/sounds/long_break_start.m4a",
  periodEnd: "/sounds/end.mp3",
};

export const START_CUES: Readonly<Record<Mode, Cue>> = {
  Pomodoro: "focusStart",
  "Short Break": "shortBreakStart",
  "Long Break": "longBreakStart",
};

/** The other clips any cue may use instead of its own. */
export const BUILT_IN_CLIPS = {
  bell: "/sounds/bell.mp3",
  softChime: "/sounds/soft_chime.mp3",
  digitalBeep: "/sounds/digital_beep.mp3",
  woodBlock: "/sounds/wood_block.mp3",
} as const;
export type BuiltIn = keyof typeof BUILT_IN_CLIPS;

/** "own": the cue's own clip; "none": silence. */
export type SoundName = "own" | BuiltIn | "none";
export const SOUND_NAMES: readonly SoundName[] = [
  "own",
  ...(Object.keys(BUILT_IN_CLIPS) as BuiltIn[]),
  "none",
];

export interface CueSound {
  sound: SoundName;
  /** Percent, a whole number from 0 to 100. */
  volume: number;
}

export interface SoundPreferences {
  muted: boolean;
  cues: Readonly<Record<Cue, CueSound>>;
}

const DEFAULT_CUE: CueSound = { sound: "own", volume: 100 };

export const DEFAULT_SOUND_PREFERENCES: SoundPreferences = {
  muted: false,
  cues: {
    focusStart: DEFAULT_CUE,
    shortBreakStart: DEFAULT_CUE,
    longBreakStart: DEFAULT_CUE,
    periodEnd: DEFAULT_CUE,
  },
};

function readCue(value: unknown): CueSound {
  if (!isPlainObject(value)) return DEFAULT_CUE;
  const sound = SOUND_NAMES.find((name) => name === value.sound) ?? "own";
  const volume =
    typeof value.volume === "number" && Number.isFinite(value.volume)
      ? Math.min(100, Math.max(0, Math.round(value.volume)))
      : 100;
  return { sound, volume };
}

/** The stored text read field by field: whatever is missing or wrong takes its default. */
export function parseSoundPreferences(text: string | null): SoundPreferences {
  const value = text === null ? undefined : parseJson(text);
  if (!isPlainObject(value)) return DEFAULT_SOUND_PREFERENCES;
  const cues = isPlainObject(value.cues) ? value.cues : {};
  return {
    muted: value.muted === true,
    cues: Object.fromEntries(CUES.map((cue) => [cue, readCue(cues[cue])])) as Record<Cue, CueSound>,
  };
}

export function readSoundPreferences(storage: StoragePort): SoundPreferences {
  try {
    return parseSoundPreferences(storage.getItem(SOUND_PREFERENCES_KEY));
  } catch {
    return DEFAULT_SOUND_PREFERENCES;
  }
}

/** False when the store refused the write. */
export function writeSoundPreferences(storage: StoragePort, preferences: SoundPreferences): boolean {
  try {
    storage.setItem(SOUND_PREFERENCES_KEY, JSON.stringify(preferences));
    return true;
  } catch {
    return false;
  }
}

/** What a cue sounds as, before the mute switch: a clip and a gain from 0 to 1, or nothing. */
export function cueClip(cue: Cue, choice: CueSound): { path: string; gain: number } | null {
  if (choice.sound === "none" || choice.volume === 0) return null;
  const path = choice.sound === "own" ? CUE_CLIPS[cue] : BUILT_IN_CLIPS[choice.sound];
  return { path, gain: choice.volume / 100 };
}

/** What the cue plays now: nothing while everything is muted. */
export function cueSound(preferences: SoundPreferences, cue: Cue): { path: string; gain: number } | null {
  return preferences.muted ? null : cueClip(cue, preferences.cues[cue]);
}
