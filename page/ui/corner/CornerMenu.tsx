import type { JSX } from "preact";
import { createPortal } from "preact/compat";
import { useEffect, useRef, useState } from "preact/hooks";

import { Icon } from "../icons";
import { ReportDialog } from "../report/ReportDialog";
import { useHydrated } from "../widgets/hydrated";
import { moveInMenu } from "../widgets/menu-keys";
import "./corner.css";

const MENU_ID = "corner-menu";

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
  const [reportOpen, setReportOpen] = useState(false);
  // The dialog joins the document at the first opening: a page that never opens the
  // report carries none of it.
  const [reportMounted, setReportMounted] = useState(false);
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

  const openReport = () => {
    // The report's own dialog gives the focus back to the menu button when it closes.
    close(true);
    setReportMounted(true);
    setReportOpen(true);
  };

  if (!live) return null;
  return createPortal(
    <div class="corner-menu" ref={wrapper}>
      <button
        ref={button}
        type="button"
        class="corner-menu__button"
        aria-label="More"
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
          aria-label="More"
          tabIndex={-1}
          onKeyDown={onMenuKeyDown}
        >
          <li
            role="menuitem"
            class="corner-menu__item"
            tabIndex={-1}
            onClick={openReport}
            onKeyDown={(event) => {
              if (event.key === "Enter" || event.key === " ") {
                event.preventDefault();
                openReport();
              }
            }}
          >
            <Icon name="ChartBar" size={18} />
            Focus report
          </li>
        </ul>
      )}
      {reportMounted && <ReportDialog open={reportOpen} onClose={() => setReportOpen(false)} />}
    </div>,
    document.body,
  );
}
