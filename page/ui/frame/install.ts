import type { App } from "../../app-types";
import { pageLoading } from "./loading";
import { LOADING_TITLE, liveTitle } from "./title";

/**
 * Installs the page's own side effects in the "page" slot: the document title and
 * the leave-page guard. Call before `app.start()`.
 */
export function installPageObservers(app: App): void {
  const { document } = app.ports;
  const loading = pageLoading(app);

  // The title changes once a second while counting; writing the same text again
  // would still cost the host a title update, so only changes are written. A hidden
  // page's title is not written at all: it catches up when the page is shown.
  let shownTitle: string | undefined;
  const showTitle = () => {
    if (!document.visible()) return;
    const title = loading.loading ? LOADING_TITLE : liveTitle(app.runtime.snapshot());
    if (title === shownTitle) return;
    shownTitle = title;
    document.setTitle(title);
  };

  app.runtime.observe("page", {
    watch: ({ counter, tasks }) => [counter.formattedTime, counter.mode, tasks.selectedTask],
    respond: showTitle,
  });
  loading.onFinish(showTitle);
  document.onVisibilityChange(showTitle);

  app.runtime.observe("page", {
    watch: ({ counter }) => [counter.isRunning],
    respond: ({ counter }) => {
      document.setLeaveGuard(counter.isRunning);
    },
  });
}
