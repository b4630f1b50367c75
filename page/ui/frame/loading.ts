// The page's one-second loading state. The overlay (a view) and the title (an
// observer) both follow it, so it lives beside the app rather than inside a component.
import type { App } from "../../app-types";

export const LOADING_MS = 1000;

export interface PageLoading {
  readonly loading: boolean;
  /** Ends the loading state; later calls do nothing. */
  finish(): void;
  /** Called once, when loading ends. */
  onFinish(listener: () => void): () => void;
}

const byApp = new WeakMap<App, PageLoading>();

export function pageLoading(app: App): PageLoading {
  let state = byApp.get(app);
  if (!state) {
    state = createPageLoading();
    byApp.set(app, state);
  }
  return state;
}

function createPageLoading(): PageLoading {
  let loading = true;
  const listeners = new Set<() => void>();
  return {
    get loading() {
      return loading;
    },
    finish() {
      if (!loading) return;
      loading = false;
      for (const listener of [...listeners]) listener();
      listeners.clear();
    },
    onFinish(listener) {
      if (!loading) return () => {};
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}
