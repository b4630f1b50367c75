import { useRef, useState } from "preact/hooks";

import { MAX_SETTING, MIN_SETTING } from "../../engine/counter-types";
import { useApp } from "../hooks";
import { Icon } from "../icons";
import { NumberField } from "../widgets/NumberField";
import { Switch } from "../widgets/Switch";
import { TitledDialog } from "../widgets/TitledDialog";
import { checkForm, formFromCounter, isFieldValid, type NumberFieldName, type SettingsForm } from "./form";
import "./settings.css";
import { t } from "../../runtime/messages";
import { modeName } from "../mode-name";

export interface SettingsDialogProps {
  open: boolean;
  onClose(): void;
}

// The dialog shows no message text: a refused field says its range as its description.
const fieldId = (name: string) => `settings-${name.replace(/\s+/g, "")}`;

/**
 * The timer settings. Closing is submitting: Escape, the backdrop, the close button
 * and Enter in a number field all submit, and only valid fields let it close.
 */
export function SettingsDialog({ open, onClose }: SettingsDialogProps) {
  // From the first submit of the page's life on, fields are checked as they change.
  const [checkOnChange, setCheckOnChange] = useState(false);
  const submitRef = useRef<() => void>(() => {});

  return (
    <TitledDialog
      id="settingsModal"
      title={t("Settings")}
      open={open}
      onRequestClose={() => submitRef.current()}
      panelClass="settings-panel"
      bodyClass="settings-body"
    >
      <SettingsContent
        onClose={onClose}
        submitRef={submitRef}
        checkOnChange={checkOnChange}
        onSubmitted={() => setCheckOnChange(true)}
      />
    </TitledDialog>
  );
}

interface ContentProps {
  onClose(): void;
  submitRef: { current: () => void };
  checkOnChange: boolean;
  onSubmitted(): void;
}

/** Mounted afresh at every opening, so the fields start from the store each time. */
function SettingsContent(props: ContentProps) {
  const app = useApp();
  const [form, setForm] = useState<SettingsForm>(() => formFromCounter(app.counter.get()));
  const [invalid, setInvalid] = useState<ReadonlySet<NumberFieldName>>(new Set());
  // What the fields show right now, ahead of the next render: a stepper press and an
  // Escape in quick succession must hand over the stepped value.
  const formRef = useRef(form);
  const checkOnChangeRef = useRef(props.checkOnChange);
  checkOnChangeRef.current = props.checkOnChange;
  const closed = useRef(false);
  const inputs = useRef<Partial<Record<NumberFieldName, HTMLInputElement | null>>>({});

  const update = (next: SettingsForm) => {
    formRef.current = next;
    setForm(next);
  };

  const setText = (name: NumberFieldName, text: string) => {
    update({ ...formRef.current, texts: { ...formRef.current.texts, [name]: text } });
    if (!checkOnChangeRef.current) return;
    setInvalid((marked) => {
      const next = new Set(marked);
      if (isFieldValid(text)) next.delete(name);
      else next.add(name);
      return next;
    });
  };

  const submit = () => {
    if (closed.current) return;
    const result = checkForm(formRef.current);
    checkOnChangeRef.current = true;
    props.onSubmitted();
    if (!result.ok) {
      setInvalid(new Set(result.invalid));
      inputs.current[result.invalid[0]!]?.focus();
      return;
    }
    closed.current = true;
    setInvalid(new Set());
    props.onClose();
    app.ports.log.info("Settings saved:", submittedFields(formRef.current));
    app.counter.saveSettings(result.values);
  };
  props.submitRef.current = submit;

  const numberField = (name: NumberFieldName, look: "time" | "interval") => (
    <NumberField
      id={fieldId(name)}
      name={name}
      class={`number-field--${look}`}
      value={form.texts[name]}
      invalid={invalid.has(name)}
      min={MIN_SETTING}
      max={MAX_SETTING}
      invalidHint={t("Enter a whole number from {min} to {max}.", { min: MIN_SETTING, max: MAX_SETTING })}
      onChange={(text) => setText(name, text)}
      inputRef={(element) => {
        inputs.current[name] = element;
      }}
    />
  );

  return (
    <form
      noValidate
      onSubmit={(event) => {
        event.preventDefault();
        submit();
      }}
    >
      <h2 class="settings-heading">
        <Icon name="AccessTimeFilled" size={24} />
        <span>{t("Timer")}</span>
      </h2>
      <p class="settings-subheading" id="settings-minutes">
        {t("Time (minutes)")}
      </p>
      <div class="settings-times" role="group" aria-labelledby="settings-minutes">
        {(["Pomodoro", "Short Break", "Long Break"] as const).map((name) => (
          <div class="settings-time" key={name}>
            <label class="settings-time__label" for={fieldId(name)}>
              {modeName(name)}
            </label>
            {numberField(name, "time")}
          </div>
        ))}
      </div>
      <div class="settings-row">
        <label class="settings-row__label" for={fieldId("autoStartPomodoros")}>
          {t("Auto Start Pomodoros")}
        </label>
        <Switch
          id={fieldId("autoStartPomodoros")}
          name="autoStartPomodoros"
          checked={form.autoStartPomodoros}
          onChange={(checked) => update({ ...formRef.current, autoStartPomodoros: checked })}
        />
      </div>
      <div class="settings-row">
        <label class="settings-row__label" for={fieldId("autoStartBreaks")}>
          {t("Auto Start Breaks")}
        </label>
        <Switch
          id={fieldId("autoStartBreaks")}
          name="autoStartBreaks"
          checked={form.autoStartBreaks}
          onChange={(checked) => update({ ...formRef.current, autoStartBreaks: checked })}
        />
      </div>
      <div class="settings-row">
        <label class="settings-row__label" for={fieldId("LongBreakInterval")}>
          {t("Long Break interval")}
        </label>
        {numberField("LongBreakInterval", "interval")}
      </div>
      {/* Lets Enter in a number field submit; never shown. */}
      <button type="submit" hidden tabIndex={-1} />
    </form>
  );
}

/** The six fields by name, as the form held them when it was submitted. */
function submittedFields(form: SettingsForm): Record<string, string | boolean> {
  return {
    Pomodoro: form.texts.Pomodoro,
    "Short Break": form.texts["Short Break"],
    "Long Break": form.texts["Long Break"],
    autoStartPomodoros: form.autoStartPomodoros,
    autoStartBreaks: form.autoStartBreaks,
    LongBreakInterval: form.texts.LongBreakInterval,
  };
}
