import type { ComponentChildren, JSX, RefObject } from "preact";
import { useId } from "preact/hooks";

import { MAX_TASK_NAME_BYTES, isTaskNameTooLong, utf8Length } from "../../tasks/task-name";
import { EstPomodorosField } from "./EstPomodorosField";
import "./TaskCards.css";
import { numberText, t } from "../../runtime/messages";

/** What the add card and the edit card share: name, estimate, Cancel and Save. */
export interface TaskCardProps {
  kind: "add" | "edit";
  cardRef: RefObject<HTMLDivElement>;
  nameRef: RefObject<HTMLInputElement>;
  name: string;
  onName(name: string): void;
  onNameKeyDown?(event: JSX.TargetedKeyboardEvent<HTMLInputElement>): void;
  /** The estimate the field starts with. */
  estimate: number;
  onEstimate(value: number | null): void;
  onCancel(): void;
  onSave(): void;
  /** The footer's left end (the edit card's "Delete"). */
  start?: ComponentChildren;
  /** Changing it starts the body afresh (the add card after a press outside). */
  bodyKey?: number;
}

/** Why the name cannot be saved, with how far over it is. */
export function tooLongMessage(name: string): string {
  return t("This name is too long to keep: {size} bytes of text, and names are limited to {limit}.", {
    size: numberText(utf8Length(name)),
    limit: numberText(MAX_TASK_NAME_BYTES),
  });
}

/**
 * A name refused for its length: the save is not done and the focus goes back to the
 * name, where the message says why.
 */
export function refuseLongName(name: string, input: HTMLInputElement | null): boolean {
  if (!isTaskNameTooLong(name)) return false;
  input?.focus();
  return true;
}

export function TaskCard(props: TaskCardProps) {
  const messageId = useId();
  const tooLong = isTaskNameTooLong(props.name);
  const add = props.kind === "add";

  // Escape leaves the card as its Cancel does, wherever the focus is inside it.
  const onKeyDown = (event: JSX.TargetedKeyboardEvent<HTMLDivElement>) => {
    if (event.key !== "Escape" || event.defaultPrevented || event.isComposing) return;
    event.preventDefault();
    props.onCancel();
  };

  return (
    <div
      ref={props.cardRef}
      class={add ? "task-card task-card--add animate__bounceIn" : "task-card task-card--edit"}
      role="group"
      aria-label={add ? t("Add task") : t("Edit task")}
      onKeyDown={onKeyDown}
    >
      <div class="task-card__body" key={props.bodyKey}>
        {props.name === "" && (
          <span
            class={add ? "task-card__placeholder task-card__placeholder--italic" : "task-card__placeholder"}
            aria-hidden="true"
          >
            What are you working on?
          </span>
        )}
        <input
          ref={props.nameRef}
          class={add ? "task-card__name" : "task-card__name task-card__name--edit"}
          type="text"
          aria-label={t("Task name")}
          aria-invalid={tooLong ? "true" : undefined}
          aria-describedby={tooLong ? messageId : undefined}
          autoComplete="off"
          value={props.name}
          onInput={(event) => props.onName(event.currentTarget.value)}
          onKeyDown={props.onNameKeyDown}
        />
        {tooLong && (
          <p id={messageId} class="task-card__message" role="alert">
            {tooLongMessage(props.name)}
          </p>
        )}
        <EstPomodorosField
          estimatedPomodoros={props.estimate}
          onEstimatedPomodorosChange={props.onEstimate}
        />
      </div>
      <div class="task-card__footer">
        {props.start !== undefined && <div class="task-card__start">{props.start}</div>}
        <div class="task-card__actions">
          <button type="button" class="task-card__button task-card__button--plain" onClick={props.onCancel}>
            {t("Cancel")}
          </button>
          <button type="button" class="task-card__button task-card__button--save" onClick={props.onSave}>
            {t("Save")}
          </button>
        </div>
      </div>
    </div>
  );
}
