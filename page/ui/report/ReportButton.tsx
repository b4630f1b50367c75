import { createPortal } from "preact/compat";
import { useState } from "preact/hooks";

import { Icon } from "../icons";
import { useHydrated } from "../widgets/hydrated";
import { ReportDialog } from "./ReportDialog";
import "./report.css";

/**
 * The one way into the report: a small icon button fixed in the window's top right
 * corner, out of the page's flow, so nothing else moves. It is drawn by the live page
 * only, at the top level of the document beside the dialogs, so the page root holds
 * exactly the served markup.
 */
export function ReportButton() {
  const live = useHydrated();
  const [open, setOpen] = useState(false);
  // The dialog joins the document at the first opening: a page that never opens the
  // report carries none of it.
  const [opened, setOpened] = useState(false);
  if (!live) return null;
  return createPortal(
    <>
      <button
        type="button"
        class="report-button"
        aria-label="Focus report"
        title="Focus report"
        aria-haspopup="dialog"
        onClick={() => {
          setOpened(true);
          setOpen(true);
        }}
      >
        <Icon name="ChartBar" size={22} />
      </button>
      {opened && <ReportDialog open={open} onClose={() => setOpen(false)} />}
    </>,
    document.body,
  );
}
