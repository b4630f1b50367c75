// The only place that wires the real adapters: builds the model, installs the
// side-effect observers in their fixed order, takes over the pre-rendered document,
// then runs the start pass.
import { hydrate } from "preact";

import "./ui/theme/global.css";
import "./ui/theme/modes.css";

import { createApp } from "./app";
import { createBrowserPorts } from "./platform/browser";
import { installCues } from "./cues/install";
import { installPageObservers } from "./ui/frame/install";
import { PageTree } from "./ui/frame/PageTree";

const app = createApp(createBrowserPorts());
installCues(app);
installPageObservers(app);

const root = document.getElementById("root");
// The served markup shows the records as they are before the start pass; hydrating
// with those same records lets the script adopt every node without patching it.
// The stored settings and tasks then arrive as an ordinary update, under the overlay.
if (root) hydrate(<PageTree app={app} />, root);
app.start();
