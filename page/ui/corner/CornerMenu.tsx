import type { JSX } from "preact";
import { createPortal } from "preact/compat";
import { useEffect, useRef, useState } from "preact/hooks";

import { Icon, type IconName } from "../icons";
import { PreferencesDialog } from "../preferences/PreferencesDialog";
import { ReportDialog } from "../report/ReportDialog";
import { ShortcutsDialog } from "./ShortcutsDialog";
import { t } from "../../runtime/messages";
import { useHydrated } from "../widgets/hydrated";
import { moveInMenu } from "../widgets/menu-keys";
import "./corner.css";

const MENU_ID = "corner-menu";

type Dialog = "report" | "preferences" | "shortcuts";

const ITEMS: readonly { dialog: Dialog; icon: IconName; label(): string }[] = [
  { dialog: "report", icon: "ChartBar", label: () => t("Focus report") },
  { dialog: "preferences", icon: "GearSix", label: () => t("Preferences") },
  { dialog: "shortcuts", icon: "Keyboard", label: () => t("Keyboard shortcuts") },
];

/**
 * The one way into what the program adds beside the timer: a small menu button in the
 * window's top right corner. It scrolls with the page and, in a narrow window, sits in
 * the timer card's empty corner under the progress track, so it never lies over a
 * control. Drawn by the live page only, at the top level of the document beside the
 * dialogs, so the page root holds exactly the served markup.
 */
export function CornerMenu() {
  const live = useHydrated();
  const [menuOpen, setMenuOpen] = useState(false);
  const [open, setOpen] = useState<Dialog | null>(null);
  // A dialog joins the document at its first opening: a page that never opens the
  // report carries none of it.
  const [mounted, setMounted] = useState<ReadonlySet<Dialog>>(new Set());
  const wrapper = useRef<HTMLDivElement>(null);
  const button = useRef<HTMLButtonElement>(null);
  const menu = useRef<HTMLUListElement>(null);
  // Opened from the keyboard, the first item takes the focus; from the pointer, the menu.
  const focusFirst = useRef(false);

  const items = () => Array.from(menu.current?.querySelectorAll<HTMLElement>('[role="menuitem"]') ?? []);

  const close = (returnFocus: boolean) => {
    setMenuOpen(false);
    if (returnFocus) button.current?.focus();
  };

  useEffect(() => {
    if (!menuOpen) return;
    (focusFirst.current ? items()[0] : menu.current)?.focus();
    const onDown = (event: PointerEvent) => {
      if (event.target instanceof Node && !wrapper.current?.contains(event.target)) close(false);
    };
    document.addEventListener("pointerdown", onDown, true);
    return () => document.removeEventListener("pointerdown", onDown, true);
  }, [menuOpen]);

  const openMenu = (fromKeyboard: boolean) => {
    focusFirst.current = fromKeyboard;
    setMenuOpen(true);
  };

  const onButtonKeyDown = (event: JSX.TargetedKeyboardEvent<HTMLButtonElement>) => {
    if (event.key === "ArrowDown" || event.key === "ArrowUp") {
      event.preventDefault();
      openMenu(true);
    }
  };

  const onMenuKeyDown = (event: JSX.TargetedKeyboardEvent<HTMLUListElement>) => {
    if (moveInMenu(event, items())) return;
    switch (event.key) {
      case "Escape":
        event.preventDefault();
        return close(true);
      case "Tab":
        return close(false);
    }
  };

  const openDialog = (dialog: Dialog) => {
    // The dialog gives the focus back to the menu button when it closes.
    close(true);
    setMounted((shown) => new Set(shown).add(dialog));
    setOpen(dialog);
  };

  if (!live) return null;
  return createPortal(
    <div class="corner-menu" ref={wrapper}>
      <button
        ref={button}
        type="button"
        class="corner-menu__button"
        aria-label={t("More")}
        aria-haspopup="menu"
        aria-expanded={menuOpen}
        aria-controls={menuOpen ? MENU_ID : undefined}
        onKeyDown={onButtonKeyDown}
        // Enter and Space click with no pointer: detail 0 tells the keyboard apart.
        onClick={(event) => (menuOpen ? close(event.detail === 0) : openMenu(event.detail === 0))}
      >
        <Icon name="DotsThreeOutline" size={18} weight="fill" />
      </button>
      {menuOpen && (
        <ul
          ref={menu}
          id={MENU_ID}
          class="corner-menu__list"
          role="menu"
          aria-label={t("More")}
          tabIndex={-1}
          onKeyDown={onMenuKeyDown}
        >
          {ITEMS.map((item) => (
            <li
              key={item.dialog}
              role="menuitem"
              class="corner-menu__item"
              tabIndex={-1}
              onClick={() => openDialog(item.dialog)}
              onKeyDown={(event) => {
                if (event.key === "Enter" || event.key === " ") {
                  event.preventDefault();
                  openDialog(item.dialog);
                }
              }}
            >
              <Icon name={item.icon} size={18} />
              {item.label()}
            </li>
          ))}
        </ul>
      )}
      {mounted.has("report") && <ReportDialog open={open === "report"} onClose={() => setOpen(null)} />}
      {mounted.has("preferences") && (
        <PreferencesDialog open={open === "preferences"} onClose={() => setOpen(null)} />
      )}
      {mounted.has("shortcuts") && (
        <ShortcutsDialog open={open === "shortcuts"} onClose={() => setOpen(null)} />
      )}
    </div>,
    document.body,
  );
}
