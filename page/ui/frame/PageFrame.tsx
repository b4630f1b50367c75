import type { ComponentChildren } from "preact";
import { useLayoutEffect } from "preact/hooks";

import { ensureHeadElements } from "./head";
import { LoadingOverlay } from "./LoadingOverlay";
import { PeriodAnnouncer } from "./PeriodAnnouncer";
import "./frame.css";

export interface PageFrameProps {
  loading: boolean;
  children?: ComponentChildren;
}

/** The main column: the loading overlay above the content section, and the live region. */
export function PageFrame({ loading, children }: PageFrameProps) {
  useLayoutEffect(() => ensureHeadElements(document), []);
  return (
    <main class="page-main">
      <LoadingOverlay loading={loading} />
      <section class="page-content">{children}</section>
      <PeriodAnnouncer />
    </main>
  );
}
