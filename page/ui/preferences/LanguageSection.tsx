import { useState } from "preact/hooks";

import {
  ENGLISH,
  PSEUDO_LANGUAGE,
  SYSTEM_LANGUAGE,
  readLanguageChoice,
  translations,
  writeLanguageChoice,
} from "../../runtime/language";
import { t } from "../../runtime/messages";
import { useApp } from "../hooks";
import "./language.css";

/**
 * The language of the page, stored at once and shown from the next start, when the
 * host has told the web engine too, so dates, numbers and texts agree.
 */
export function LanguageSection() {
  const { storage, log, hostLanguage } = useApp().ports;
  const [choice, setChoice] = useState(() => readLanguageChoice(storage, log));
  const [saved, setSaved] = useState<boolean | null>(null);

  return (
    <section class="preferences-section" aria-labelledby="preferences-language-title">
      <h2 class="preferences-section__title" id="preferences-language-title">
        {t("Language")}
      </h2>
      <select
        id="preferences-language"
        class="language-select"
        aria-labelledby="preferences-language-title"
        aria-describedby="preferences-language-note"
        value={choice}
        onChange={(event) => {
          const next = event.currentTarget.value;
          setChoice(next);
          const stored = writeLanguageChoice(storage, log, next);
          if (stored) hostLanguage?.choose(next);
          setSaved(stored);
        }}
      >
        {/* Each language by its own name, so it is found by whoever reads it. */}
        <option value={ENGLISH}>English</option>
        <option value={SYSTEM_LANGUAGE}>{t("System language")}</option>
        {translations.map((language) => (
          <option key={language.tag} value={language.tag} lang={language.tag}>
            {language.name}
          </option>
        ))}
        {choice === PSEUDO_LANGUAGE && <option value={PSEUDO_LANGUAGE}>Pseudo</option>}
      </select>
      <p class="language-note" id="preferences-language-note" role={saved === false ? "alert" : undefined}>
        {saved === false
          ? t("The language could not be stored.")
          : t("Fokusari shows the chosen language when it starts again.")}
      </p>
    </section>
  );
}
