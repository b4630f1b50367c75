// The page's first state as markup, rendered at build time so the served document
// paints before any script runs. The app runs on inert ports and is never started:
// nothing is read or written, and the markup is what the script's first render
// produces, so hydration takes it over node for node.
import { renderToString } from "preact-render-to-string";

import { createApp } from "../../app";
import { createInertPorts } from "../../platform/inert";
import { PageTree } from "./PageTree";

export const ROOT_MARKER = '<div id="root"></div>';

export function renderFirstState(): string {
  return renderToString(<PageTree app={createApp(createInertPorts())} />);
}

/** The document template with the first state inside its root element. */
export function prerenderDocument(template: string): string {
  const at = template.indexOf(ROOT_MARKER);
  if (at < 0 || template.indexOf(ROOT_MARKER, at + 1) >= 0) {
    throw new Error(`the document template needs exactly one ${ROOT_MARKER}`);
  }
  const root = `<div id="root">${renderFirstState()}</div>`;
  return template.slice(0, at) + root + template.slice(at + ROOT_MARKER.length);
}
