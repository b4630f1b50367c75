// Test support for component tests: the real app on fake ports, started, with the
// given views rendered inside its context into a fresh element of the document.
// Each test's tree is unmounted after it.
import type { ComponentChildren } from "preact";
import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach } from "vitest";

import { createApp } from "../app";
import type { App } from "../app-types";
import { createFakePorts } from "../platform/fakes";
import type { FakePorts, FakePortsOptions } from "../platform/fakes";
import { AppContext } from "./hooks";

const mounted: HTMLElement[] = [];

afterEach(() => {
  for (const root of mounted.splice(0)) {
    act(() => render(null, root));
    root.remove();
  }
});

export interface Mounted {
  app: App;
  ports: FakePorts;
  root: HTMLElement;
}

export async function mountApp(
  view: ComponentChildren,
  options: FakePortsOptions & { install?(app: App): void } = {},
): Promise<Mounted> {
  const ports = createFakePorts(options);
  const app = createApp(ports);
  options.install?.(app);
  app.start();
  const root = document.createElement("div");
  mounted.push(root);
  document.body.append(root);
  await act(() => {
    render(<AppContext.Provider value={app}>{view}</AppContext.Provider>, root);
  });
  return { app, ports, root };
}
