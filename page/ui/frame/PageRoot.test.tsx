// @vitest-environment happy-dom
import { act } from "preact/test-utils";
import { describe, expect, it } from "vitest";

import { PageRoot } from "../PageRoot";
import { mountApp } from "../test-mount";
import { installPageObservers } from "./install";

const mountPage = () => mountApp(<PageRoot />, { install: installPageObservers });

const overlay = () => document.querySelector(".loading-overlay")!;

describe("page root", () => {
  it("covers the page for the first second, then lets it scroll and stops the loader", async () => {
    const { ports } = await mountPage();
    expect(overlay().classList.contains("loading-overlay--shown")).toBe(true);
    expect(document.querySelector(".bar-loader")).not.toBeNull();
    expect(document.body.style.overflow).toBe("hidden");
    expect(ports.document.title).toBe("Fokusari");

    await act(() => ports.clock.advance(999));
    expect(overlay().classList.contains("loading-overlay--shown")).toBe(true);

    await act(() => ports.clock.advance(1));
    expect(overlay().classList.contains("loading-overlay--shown")).toBe(false);
    expect(document.querySelector(".bar-loader")).toBeNull();
    expect(document.body.style.overflow).toBe("initial");
    expect(ports.document.title).toBe("25:00 | Time to focus!");
  });

  it("lays out the overlay and the content section in the main column", async () => {
    await mountPage();
    const main = document.querySelector("main")!;
    // Then the live region, out of sight and out of the layout.
    expect([...main.children].map((child) => child.tagName)).toEqual(["DIV", "SECTION", "DIV"]);
    expect(main.firstElementChild).toBe(overlay());
    expect(main.lastElementChild!.classList).toContain("visually-hidden");
  });

  it("names the mode on the root element with the mode, leaving the colour properties alone", async () => {
    const { app } = await mountPage();
    const root = document.documentElement;
    expect(root.getAttribute("data-mode")).toBe("pomodoro");
    await act(() => app.counter.skip());
    expect(app.counter.get().mode).toBe("Short Break");
    expect(root.getAttribute("data-mode")).toBe("short-break");
    // Changing the inherited custom properties would restyle every element.
    expect(root.style.length).toBe(0);
  });
});
