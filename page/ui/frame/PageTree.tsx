import type { App } from "../../app-types";
import { AppContext } from "../hooks";
import { PageRoot } from "../PageRoot";

/** The whole page for one app: what the build pre-renders and the script takes over. */
export function PageTree({ app }: { app: App }) {
  return (
    <AppContext.Provider value={app}>
      <PageRoot />
    </AppContext.Provider>
  );
}
