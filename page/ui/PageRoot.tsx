import { useEffect, useLayoutEffect, useState } from "preact/hooks";

import { LOADING_MS, pageLoading } from "./frame/loading";
import { PageFrame } from "./frame/PageFrame";
import { useApp } from "./hooks";
import { CornerMenu } from "./corner/CornerMenu";
import { TasksPanel } from "./tasks/TasksPanel";
import { ModeThemeProvider } from "./theme/ModeThemeProvider";
import { StatusLine } from "./timer-card/StatusLine";
import { TimerCard } from "./timer-card/TimerCard";

/** The page: the theme of the current mode around the frame and its content. */
export function PageRoot() {
  const loading = useLoading();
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
