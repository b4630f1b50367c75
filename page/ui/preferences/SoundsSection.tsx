import { useState } from "preact/hooks";

import {
  CUES,
  type Cue,
  type CueSound,
  SOUND_NAMES,
  type SoundName,
  type SoundPreferences,
  cueClip,
  readSoundPreferences,
  writeSoundPreferences,
} from "../../cues/sound-preferences";
import { t } from "../../runtime/messages";
import { useApp } from "../hooks";
import "./sounds.css";

function cueTitle(cue: Cue): string {
  switch (cue) {
    case "focusStart":
      return t("Start of a focus period");
    case "shortBreakStart":
      return t("Start of a short break");
    case "longBreakStart":
      return t("Start of a long break");
    case "periodEnd":
      return t("End of a period");
  }
}

function soundLabel(sound: SoundName): string {
  switch (sound) {
    case "own":
      return t("Standard");
    case "bell":
      return t("Bell");
    case "softChime":
      return t("Soft chime");
    case "digitalBeep":
      return t("Digital beep");
    case "woodBlock":
      return t("Wood block");
    case "none":
      return t("None");
  }
}

/** Each cue's sound and volume, a button that plays it now, and one switch that mutes them all. */
export function SoundsSection() {
  const { audio, storage } = useApp().ports;
  const [preferences, setPreferences] = useState<SoundPreferences>(() => readSoundPreferences(storage));

  const save = (next: SoundPreferences) => {
    setPreferences(next);
    writeSoundPreferences(storage, next);
  };
  const change = (cue: Cue, choice: Partial<CueSound>) => {
    const next = { ...preferences.cues[cue], ...choice };
    save({ ...preferences, cues: { ...preferences.cues, [cue]: next } });
    // Decoded ahead, so the next edge of a period is not held up by it.
    const clip = cueClip(cue, next);
    if (clip) audio.load(clip.path);
  };
  const playNow = (cue: Cue) => {
    const clip = cueClip(cue, preferences.cues[cue]);
    if (clip)
      audio
        .load(clip.path)
        .play(clip.gain)
        .catch(() => undefined);
  };

  return (
    <section class="preferences-section sounds" aria-labelledby="preferences-sounds">
      <h2 class="preferences-section__title" id="preferences-sounds">
        {t("Sounds")}
      </h2>
      <label class="sounds__mute">
        <input
          type="checkbox"
          role="switch"
          checked={preferences.muted}
          onChange={(event) => save({ ...preferences, muted: event.currentTarget.checked })}
        />
        {t("Mute all sounds")}
      </label>
      {CUES.map((cue) => {
        const choice = preferences.cues[cue];
        const id = `sounds-${cue}`;
        return (
          <fieldset class="sounds__cue" key={cue} data-cue={cue}>
            <legend class="sounds__cue-title">{cueTitle(cue)}</legend>
            <label class="sounds__field">
              <span>{t("Sound")}</span>
              <select
                class="sounds__sound"
                value={choice.sound}
                onChange={(event) => change(cue, { sound: event.currentTarget.value as SoundName })}
              >
                {SOUND_NAMES.map((sound) => (
                  <option key={sound} value={sound}>
                    {soundLabel(sound)}
                  </option>
                ))}
              </select>
            </label>
            <label class="sounds__field">
              <span>{t("Volume")}</span>
              <input
                class="sounds__volume"
                type="range"
                min={0}
                max={100}
                step={5}
                value={choice.volume}
                aria-valuetext={t("{n} %", { n: choice.volume })}
                aria-describedby={`${id}-volume`}
                onInput={(event) => change(cue, { volume: Number(event.currentTarget.value) })}
              />
              <output id={`${id}-volume`} class="sounds__volume-value">
                {t("{n} %", { n: choice.volume })}
              </output>
            </label>
            <button
              type="button"
              class="sounds__play"
              aria-label={t("Play now: {cue}", { cue: cueTitle(cue) })}
              disabled={cueClip(cue, choice) === null}
              onClick={() => playNow(cue)}
            >
              {t("Play now")}
            </button>
          </fieldset>
        );
      })}
    </section>
  );
}
