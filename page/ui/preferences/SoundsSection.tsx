import { useEffect, useState } from "preact/hooks";

import {
  CUES,
  type Cue,
  type CueSound,
  MAX_OWN_FILE_SECONDS,
  SOUND_NAMES,
  type SoundName,
  type SoundPreferences,
  cueClip,
  ownFilePath,
  readOwnSoundNotices,
  readSoundPreferences,
  writeOwnSoundNotices,
  writeSoundPreferences,
} from "../../cues/sound-preferences";
import { playCueClip } from "../../cues/sound-cue";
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
    case "file":
      return t("Own file…");
    case "none":
      return t("None");
  }
}

const DECODE_TIMEOUT_MS = 10_000;

/** Each cue's sound and volume, a button that plays it now, and one switch that mutes them all. */
export function SoundsSection() {
  const { audio, storage, ownSounds, clock } = useApp().ports;
  const [preferences, setPreferences] = useState<SoundPreferences>(() => readSoundPreferences(storage));
  // Per cue: why its own file was refused or did not play. The content is mounted at each
  // opening, so a notice kept while the dialog was closed is shown here, once.
  const [messages, setMessages] = useState<Partial<Record<Cue, string>>>(() => readOwnSoundNotices(storage));
  const [choosing, setChoosing] = useState<Cue | null>(null);
  useEffect(() => {
    if (Object.keys(messages).length > 0) writeOwnSoundNotices(storage, {});
    // Read once per opening: later notices wait for the next one.
  }, []);
  const tell = (cue: Cue, message: string) => setMessages((known) => ({ ...known, [cue]: message }));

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
    if (clip) playCueClip(audio, clip, (reason) => tell(cue, reason)).catch(() => undefined);
  };
  // The host copies the chosen file; it is decoded here once, so that what cannot be
  // played is refused now rather than found silent at the end of a period.
  const chooseOwnFile = async (cue: Cue) => {
    setChoosing(cue);
    tell(cue, "");
    try {
      const name = await ownSounds.choose();
      if (name === null) return;
      let seconds: number;
      try {
        // A decoder stuck on a damaged file must not leave the section waiting for ever.
        seconds = await new Promise<number>((resolve, reject) => {
          const timer = clock.setTimeout(() => reject(new Error("no answer")), DECODE_TIMEOUT_MS);
          audio
            .load(ownFilePath(name))
            .seconds()
            .then(resolve, reject)
            .finally(() => clock.clearTimeout(timer));
        });
      } catch {
        audio.forget(ownFilePath(name));
        void ownSounds.remove(name);
        tell(cue, t("This file cannot be played: it is damaged, cut short or not a sound."));
        return;
      }
      if (!(seconds <= MAX_OWN_FILE_SECONDS)) {
        audio.forget(ownFilePath(name));
        void ownSounds.remove(name);
        tell(cue, t("This file plays longer than {n} seconds.", { n: MAX_OWN_FILE_SECONDS }));
        return;
      }
      const replaced = preferences.cues[cue].file;
      change(cue, { sound: "file", file: name });
      if (replaced !== undefined && replaced !== name) {
        audio.forget(ownFilePath(replaced));
        void ownSounds.remove(replaced);
      }
    } catch (error) {
      tell(cue, error instanceof Error ? error.message : String(error));
    } finally {
      setChoosing(null);
    }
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
                disabled={choosing !== null}
                onChange={(event) => {
                  const sound = event.currentTarget.value as SoundName;
                  if (sound !== "file") return change(cue, { sound });
                  // Shown as before until a file is taken.
                  event.currentTarget.value = choice.sound;
                  void chooseOwnFile(cue);
                }}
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
            <p class="sounds__message" role="status">
              {messages[cue] ?? ""}
            </p>
          </fieldset>
        );
      })}
    </section>
  );
}
