// The only place that wires the real adapters: builds the model, installs the
// side-effect observers in their fixed order, takes over the pre-rendered document,
// then runs the start pass.
import { hydrate, render } from "preact";

import "./ui/theme/global.css";
import "./ui/theme/modes.css";

import { createApp } from "./app";
import { createBrowserPorts } from "./platform/browser";
import { installCues } from "./cues/install";
import { installPageObservers } from "./ui/frame/install";
import { PageTree } from "./ui/frame/PageTree";
import { catalogueFor, readLanguageChoice } from "./runtime/language";
import { setCatalogue, t, type Catalogue } from "./runtime/messages";

const ports = createBrowserPorts(t);
const choice = readLanguageChoice(ports.storage, ports.log);
// The host keeps the choice for the engine's next start; telling it at each start
// mends a choice it missed (storage written elsewhere, a damaged value put right).
ports.hostLanguage?.choose(choice);
const language = catalogueFor(choice, navigator.languages);
if (language !== null) {
  // Loaded before any view or observer reads a text. A catalogue that fails to load
  // leaves the page in English rather than without texts.
  try {
    const module = (await import(`/static/messages/${language}.js`)) as { default: Catalogue };
    setCatalogue(module.default);
    document.documentElement.lang = module.default.locale;
  } catch (error) {
    ports.log.error(`The texts of "${language}" could not be loaded:`, error);
  }
}

const app = createApp(ports);
installCues(app);
installPageObservers(app);

const root = document.getElementById("root");
// The served markup shows the records as they are before the start pass; hydrating
// with those same records lets the script adopt every node without patching it.
// The stored settings and tasks then arrive as an ordinary update, under the overlay.
// In another language the served English markup is replaced, not adopted.
if (root && language === null) hydrate(<PageTree app={app} />, root);
else if (root) {
  root.replaceChildren();
  render(<PageTree app={app} />, root);
}
app.start();
