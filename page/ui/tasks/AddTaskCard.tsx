import type { JSX, RefObject } from "preact";
import { useEffect, useRef, useState } from "preact/hooks";

import { useApp, useSelected } from "../hooks";
import { blurWithin } from "./focus";
import { estimateToSave } from "./estimate";
import { TaskCard, refuseLongName } from "./TaskCard";

const START_ESTIMATE = 1;

/**
 * The card that adds tasks. Shown while the store's card flag is set; what it holds
 * is its own and goes with it when it closes.
 */
export interface AddTaskCardProps {
  /** Takes the focus if the card closes while holding it (Cancel from the keyboard). */
  returnFocusTo?: RefObject<HTMLElement>;
}

export function AddTaskCard({ returnFocusTo }: AddTaskCardProps = {}) {
  const app = useApp();
  const [name, setName] = useState("");
  // The estimate is read in the same event that the field's rewrite reports it.
  const estimate = useRef<number | null>(START_ESTIMATE);
  // Bumped when a press outside closes the card, so that a card kept open by the
  // same gesture (the "Add Task" button toggling it back) starts empty.
  const [generation, setGeneration] = useState(0);
  const cardRef = useRef<HTMLDivElement>(null);
  const nameRef = useRef<HTMLInputElement>(null);
  const { frames } = app.ports;

  useEffect(() => {
    const input = nameRef.current;
    if (!input) return;
    input.focus({ preventScroll: true });
    // Only an opening card brings itself into view; a reset one is already there.
    if (generation === 0) {
      const behavior = frames.reducedMotion() ? "auto" : "smooth";
      input.scrollIntoView?.({ behavior, block: "center", inline: "center" });
    }
  }, [generation, frames]);

  // Runs before the card leaves the document, while the focus is still inside it.
  useEffect(
    () => () => {
      const active = document.activeElement;
      if (active && cardRef.current?.contains(active)) returnFocusTo?.current?.focus();
    },
    [],
  );

  // A press that both starts and ends outside the card closes it, on release, so the
  // click that follows already finds the card gone.
  useEffect(() => {
    let startedOutside = false;
    const outside = (event: PointerEvent) => {
      const card = cardRef.current;
      return !!card && event.target instanceof Node && !card.contains(event.target);
    };
    const onDown = (event: PointerEvent) => {
      startedOutside = event.isPrimary && event.button === 0 && outside(event);
    };
    const onUp = (event: PointerEvent) => {
      const close = startedOutside && event.isPrimary && event.button === 0 && outside(event);
      startedOutside = false;
      if (!close) return;
      setName("");
      estimate.current = START_ESTIMATE;
      setGeneration((n) => n + 1);
      app.tasks.closeCard();
    };
    document.addEventListener("pointerdown", onDown, true);
    document.addEventListener("pointerup", onUp, true);
    return () => {
      document.removeEventListener("pointerdown", onDown, true);
      document.removeEventListener("pointerup", onUp, true);
    };
  }, [app]);

  // Each task saved lands in the list above, pushing the card down: keep the card,
  // with its Save and Cancel, in view while the focus is in it.
  const taskCount = useSelected(({ tasks }) => tasks.tasks.length);
  const shownCount = useRef(taskCount);
  useEffect(() => {
    // The opening's own scroll centres the name; only a later change moves the card.
    if (shownCount.current === taskCount) return;
    shownCount.current = taskCount;
    const card = cardRef.current;
    const active = card?.ownerDocument.activeElement;
    if (!card || !active || !card.contains(active)) return;
    card.scrollIntoView?.({ behavior: frames.reducedMotion() ? "auto" : "smooth", block: "nearest" });
  }, [taskCount, frames]);

  const save = () => {
    blurWithin(cardRef.current);
    const input = nameRef.current;
    // The input holds what was typed even before the next render.
    const typed = input?.value ?? name;
    if (typed.trim() === "") {
      input?.focus();
      return;
    }
    if (refuseLongName(typed, input)) return;
    app.tasks.addTask({
      id: app.tasks.newTaskId(),
      name: typed,
      estimatedPomodoros: estimateToSave(estimate.current, START_ESTIMATE),
      isCompleted: false,
      pomodoroCount: 0,
    });
    setName("");
    input?.focus();
  };

  const onNameKeyDown = (event: JSX.TargetedKeyboardEvent<HTMLInputElement>) => {
    if (event.key === "Enter" && !event.isComposing) {
      event.preventDefault();
      save();
    }
  };

  return (
    <TaskCard
      kind="add"
      cardRef={cardRef}
      nameRef={nameRef}
      name={name}
      onName={setName}
      onNameKeyDown={onNameKeyDown}
      estimate={START_ESTIMATE}
      onEstimate={(value) => {
        estimate.current = value;
      }}
      onCancel={() => app.tasks.toggleCard()}
      onSave={save}
      bodyKey={generation}
    />
  );
}
