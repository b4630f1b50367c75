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
  // would still cost the host a title update, so only changes are written.
  let shownTitle: string | undefined;
  const showTitle = (title: string) => {
    if (title === shownTitle) return;
    shownTitle = title;
    document.setTitle(title);
  };
  const currentTitle = () => (loading.loading ? LOADING_TITLE : liveTitle(app.runtime.snapshot()));

  app.runtime.observe("page", {
    watch: ({ counter, tasks }) => [counter.formattedTime, counter.mode, tasks.selectedTask],
    respond: (snapshot) => {
      showTitle(loading.loading ? LOADING_TITLE : liveTitle(snapshot));
    },
  });
  loading.onFinish(() => showTitle(currentTitle()));

  app.runtime.observe("page", {
    watch: ({ counter }) => [counter.isRunning],
    respond: ({ counter }) => {
      document.setLeaveGuard(counter.isRunning);
    },
  });
}
