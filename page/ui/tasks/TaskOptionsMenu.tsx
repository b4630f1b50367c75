import type { JSX } from "preact";
import { useEffect, useId, useRef, useState } from "preact/hooks";

import type { TimerHandle } from "../../platform/ports";
import { useApp } from "../hooks";
import { Icon } from "../icons";
import { moveInMenu } from "../widgets/menu-keys";
import "./TaskOptionsMenu.css";
import { t } from "../../runtime/messages";

/** How long the closing shrink runs before the menu is hidden (matches the CSS). */
export const MENU_CLOSE_MS = 100;

type MenuState = "closed" | "open" | "closing";

/** The "Task options" button and its pop-up with the two clearing commands. */
export function TaskOptionsMenu() {
  const app = useApp();
  const { clock } = app.ports;
  const menuId = useId();
  const [state, setState] = useState<MenuState>("closed");
  const wrapperRef = useRef<HTMLDivElement>(null);
  const buttonRef = useRef<HTMLButtonElement>(null);
  const menuRef = useRef<HTMLDivElement>(null);
  const hideTimer = useRef<TimerHandle | undefined>(undefined);
  // Where the focus goes once the menu is shown: the list itself or one item.
  const focusOnOpen = useRef<"menu" | "first" | "last">("menu");

  const cancelHide = () => {
    if (hideTimer.current !== undefined) clock.clearTimeout(hideTimer.current);
    hideTimer.current = undefined;
  };
  useEffect(() => cancelHide, []);

  const open = (focus: "menu" | "first" | "last") => {
    cancelHide();
    focusOnOpen.current = focus;
    setState("open");
  };

  const close = (returnFocus: boolean) => {
    if (state !== "open") return;
    setState("closing");
    cancelHide();
    hideTimer.current = clock.setTimeout(() => {
      hideTimer.current = undefined;
      setState("closed");
    }, MENU_CLOSE_MS);
    if (returnFocus) buttonRef.current?.focus();
  };

  const items = () => Array.from(menuRef.current?.querySelectorAll<HTMLElement>('[role="menuitem"]') ?? []);

  useEffect(() => {
    if (state !== "open") return;
    const list = items();
    const target =
      focusOnOpen.current === "first"
        ? list[0]
        : focusOnOpen.current === "last"
          ? list.at(-1)
          : menuRef.current;
    target?.focus();
    // A press anywhere outside the button and the menu dismisses it.
    const onDown = (event: PointerEvent) => {
      if (event.target instanceof Node && !wrapperRef.current?.contains(event.target)) close(false);
    };
    // Escape closes it wherever the focus is (a click may have left the focus on the page).
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape" || event.defaultPrevented) return;
      event.preventDefault();
      close(true);
    };
    document.addEventListener("pointerdown", onDown, true);
    document.addEventListener("keydown", onKey);
    return () => {
      document.removeEventListener("pointerdown", onDown, true);
      document.removeEventListener("keydown", onKey);
    };
  }, [state]);

  const choose = (action: () => void) => {
    close(true);
    action();
  };

  const onMenuKeyDown = (event: JSX.TargetedKeyboardEvent<HTMLDivElement>) => {
    if (moveInMenu(event, items())) return;
    switch (event.key) {
      case "Tab":
        return close(false);
    }
  };

  const onButtonKeyDown = (event: JSX.TargetedKeyboardEvent<HTMLButtonElement>) => {
    if (event.key === "ArrowDown" || event.key === "ArrowUp") {
      event.preventDefault();
      open(event.key === "ArrowDown" ? "first" : "last");
    }
  };

  return (
    <div class="task-options" ref={wrapperRef}>
      <button
        ref={buttonRef}
        type="button"
        class="task-options__button"
        aria-label={t("Task options")}
        aria-expanded={state === "open"}
        aria-controls={state === "closed" ? undefined : menuId}
        // From the keyboard (Enter, Space) or a screen reader's press, a click has no
        // pointer behind it: the focus then goes to the first item, ready for Enter.
        onClick={(event) => (state === "open" ? close(true) : open(event.detail === 0 ? "first" : "menu"))}
        onKeyDown={onButtonKeyDown}
      >
        <Icon name="DotsThreeOutlineVertical" size={28} weight="fill" color="#FFFFFF" />
      </button>
      {state !== "closed" && (
        <div
          ref={menuRef}
          id={menuId}
          class={`task-options__menu task-options__menu--${state}`}
          role="menu"
          aria-label={t("Task options")}
          tabIndex={-1}
          onKeyDown={onMenuKeyDown}
        >
          <button
            type="button"
            class="task-options__item"
            role="menuitem"
            tabIndex={-1}
            onClick={() => choose(() => app.tasks.clearFinishedTasks())}
          >
            <Icon name="Trash" size={18} />
            <span>{t("Clear finished tasks")}</span>
          </button>
          <button
            type="button"
            class="task-options__item"
            role="menuitem"
            tabIndex={-1}
            onClick={() => choose(() => app.tasks.clearAllTasks())}
          >
            <Icon name="Trash" size={18} />
            <span>{t("Clear all tasks")}</span>
          </button>
        </div>
      )}
    </div>
  );
}
