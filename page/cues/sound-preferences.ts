// What the user chose to hear at each edge of a period: a sound (the cue's own clip, another
// built-in, the user's own file or none) and its volume, and one switch that mutes every cue. Kept under a key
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

/** "own": the cue's own clip; "file": the user's own file (its copy `file`); "none": silence. */
export type SoundName = "own" | BuiltIn | "file" | "none";
export const SOUND_NAMES: readonly SoundName[] = [
  "own",
  ...(Object.keys(BUILT_IN_CLIPS) as BuiltIn[]),
  "file",
  "none",
];

/** The name of a copy of the user's file, as the host makes them; never a path. */
const OWN_FILE_NAME = /^own-[0-9a-f]{16}\.(ogg|flac|wav|mp3|m4a)$/;
export const ownFilePath = (name: string) => `/own-sounds/${name}`;
/** Longer than this, an own file is refused: a cue, not music. */
export const MAX_OWN_FILE_SECONDS = 60;

export interface CueSound {
  sound: SoundName;
  /** Percent, a whole number from 0 to 100. */
  volume: number;
  /** The copy of the user's own file, kept while another sound is chosen. */
  file?: string;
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
  const file = typeof value.file === "string" && OWN_FILE_NAME.test(value.file) ? value.file : undefined;
  let sound = SOUND_NAMES.find((name) => name === value.sound) ?? "own";
  // An own file without a copy to play is the cue's own clip.
  if (sound === "file" && file === undefined) sound = "own";
  const volume =
    typeof value.volume === "number" && Number.isFinite(value.volume)
      ? Math.min(100, Math.max(0, Math.round(value.volume)))
      : 100;
  return file === undefined ? { sound, volume } : { sound, volume, file };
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

/**
 * What a cue sounds as, before the mute switch: a clip and a gain from 0 to 1, or nothing.
 * An own file has the cue's own clip as `fallback`, for when its copy is gone or does not play.
 */
export interface CueClip {
  path: string;
  gain: number;
  fallback?: string;
}

export function cueClip(cue: Cue, choice: CueSound): CueClip | null {
  if (choice.sound === "none" || choice.volume === 0) return null;
  const gain = choice.volume / 100;
  if (choice.sound === "file" && choice.file !== undefined)
    return { path: ownFilePath(choice.file), gain, fallback: CUE_CLIPS[cue] };
  const path =
    choice.sound === "own" || choice.sound === "file" ? CUE_CLIPS[cue] : BUILT_IN_CLIPS[choice.sound];
  return { path, gain };
}

/** What the cue plays now: nothing while everything is muted. */
export function cueSound(preferences: SoundPreferences, cue: Cue): CueClip | null {
  return preferences.muted ? null : cueClip(cue, preferences.cues[cue]);
}

/** Why a cue's own file played its built-in clip instead; shown once in the Sounds section. */
export const OWN_SOUND_NOTICES_KEY = "ownSoundNotices";

export function readOwnSoundNotices(storage: StoragePort): Partial<Record<Cue, string>> {
  try {
    const value = parseJson(storage.getItem(OWN_SOUND_NOTICES_KEY) ?? "");
    if (!isPlainObject(value)) return {};
    return Object.fromEntries(
      CUES.flatMap((cue) => (typeof value[cue] === "string" ? [[cue, value[cue]]] : [])),
    ) as Partial<Record<Cue, string>>;
  } catch {
    return {};
  }
}

export function writeOwnSoundNotices(storage: StoragePort, notices: Partial<Record<Cue, string>>): void {
  try {
    storage.setItem(OWN_SOUND_NOTICES_KEY, JSON.stringify(notices));
  } catch {
    // Not kept: the fallback still plays; only its explanation is lost.
  }
}
