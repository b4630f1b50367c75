// The only place that wires the real adapters: builds the model, installs the
// side-effect observers in their fixed order, runs the start pass, then renders.
import { render } from "preact";

import "./ui/theme/global.css";

import { createApp } from "./app";
import { createBrowserPorts } from "./platform/browser";
import { installCues } from "./cues/install";
import { installPageObservers } from "./ui/frame/install";
import { AppContext } from "./ui/hooks";
import { PageRoot } from "./ui/PageRoot";

const app = createApp(createBrowserPorts());
installCues(app);
installPageObservers(app);
app.start();

const root = document.getElementById("root");
if (root) {
  render(
    <AppContext.Provider value={app}>
      <PageRoot />
    </AppContext.Provider>,
    root,
  );
}
