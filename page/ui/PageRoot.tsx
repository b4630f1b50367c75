import { useEffect, useLayoutEffect, useState } from "preact/hooks";

import { LOADING_MS, pageLoading } from "./frame/loading";
import { PageFrame } from "./frame/PageFrame";
import { useApp } from "./hooks";
import { CornerMenu } from "./corner/CornerMenu";
import { TasksPanel } from "./tasks/TasksPanel";
import { ModeThemeProvider } from "./theme/ModeThemeProvider";
import { StatusLine } from "./timer-card/StatusLine";
import { TimerCard } from "./timer-card/TimerCard";
import { cycleTab } from "./widgets/tab-cycle";

/** The page: the theme of the current mode around the frame and its content. */
export function PageRoot() {
  const loading = useLoading();
  useTabCycle();
  return (
    <ModeThemeProvider>
      <PageFrame loading={loading}>
        <TimerCard />
        <StatusLine />
        <TasksPanel />
      </PageFrame>
      <CornerMenu />
    </ModeThemeProvider>
  );
}

/** True for the first second after the page mounts; the page can't scroll meanwhile. */
function useLoading(): boolean {
  const app = useApp();
  const state = pageLoading(app);
  const [loading, setLoading] = useState(state.loading);

  useEffect(() => {
    const stop = state.onFinish(() => setLoading(false));
    setLoading(state.loading);
    const timer = app.ports.clock.setTimeout(() => state.finish(), LOADING_MS);
    return () => {
      stop();
      app.ports.clock.clearTimeout(timer);
    };
  }, [app, state]);

  useLayoutEffect(() => {
    document.body.style.overflow = loading ? "hidden" : "initial";
  }, [loading]);

  return loading;
}

/** Tab goes round the page's stops; an open dialog keeps its own round. */
function useTabCycle() {
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (!document.querySelector("dialog[open]")) cycleTab(event, document.body);
    };
    document.addEventListener("keydown", onKey);
    return () => document.removeEventListener("keydown", onKey);
  }, []);
}
