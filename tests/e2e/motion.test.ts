// SPDX-License-Identifier: MIT
// Reduced motion in the running program: with the desktop's animations switched off
// (GTK's gtk-enable-animations, which WebKit reports as prefers-reduced-motion), nothing
// on the page moves; colours may still fade.
import { mkdirSync, writeFileSync } from "node:fs";
import path from "node:path";
import { type WebDriver } from "selenium-webdriver";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { freshDataHome, launchApp, type LaunchedApp, pageEval, waitForClickable } from "./harness";

/**
 * Clicks the element the page script picks, lets two frames pass and says what moved
 * meanwhile or still moves: every running animation and transition but colour fades,
 * and how many badges the badge holder shows (two while one rises out).
 */
const clickAndWatch = (driver: WebDriver, pick: string) =>
  pageEval<{ moving: string[]; badges: number }>(
    driver,
    `
    const colours = /^(color|background(-color)?|border(-[a-z]+)?-color|outline-color|fill)$/;
    const seen = new Set();
    const watch = () => {
      for (const animation of document.getAnimations()) {
        const name = animation.transitionProperty ?? animation.animationName;
        if (!colours.test(name)) seen.add(name + " on " + animation.effect.target.className);
      }
    };
    const frame = () => new Promise((resolve) => requestAnimationFrame(() => (watch(), resolve())));
    (${pick}).click();
    await frame();
    await frame();
    return { moving: [...seen], badges: document.querySelectorAll(".mode-badge-layer").length };`,
  );

const button = (label: string) =>
  `[...document.querySelectorAll("button")].find((button) => button.textContent.trim() === ${JSON.stringify(label)})`;

describe("reduced motion", () => {
  let app: LaunchedApp;
  let driver: WebDriver;

  beforeAll(async () => {
    const dataHome = freshDataHome();
    const gtk = path.join(dataHome, ".config", "gtk-3.0");
    mkdirSync(gtk, { recursive: true });
    writeFileSync(path.join(gtk, "settings.ini"), "[Settings]\ngtk-enable-animations=false\n");
    app = await launchApp({ dataHome });
    driver = app.driver;
    await waitForClickable(driver, ".play-button");
  });
  afterAll(async () => {
    await app?.close();
  });

  it("is asked for by the desktop, and the loader's name does not fade in", async () => {
    expect(
      await driver.executeScript<boolean>("return matchMedia('(prefers-reduced-motion: reduce)').matches"),
    ).toBe(true);
    // The overlay is gone by now; a new name element shows what the style sheet gives it.
    const nameAnimation = await driver.executeScript<string>(`
      const name = document.createElement("div");
      name.className = "loading-overlay__name";
      document.body.append(name);
      const animation = getComputedStyle(name).animationName;
      name.remove();
      return animation;`);
    expect(nameAnimation).toBe("none");
  });

  it("switches the badge at once and shows the time's outline without moving", async () => {
    expect(await clickAndWatch(driver, button("Skip"))).toEqual({ moving: [], badges: 1 });
    expect(await clickAndWatch(driver, button("Skip"))).toEqual({ moving: [], badges: 1 });
    expect(await clickAndWatch(driver, `document.querySelector(".play-button")`)).toEqual({
      moving: [],
      badges: 1,
    });
    expect(await clickAndWatch(driver, `document.querySelector(".play-button")`)).toEqual({
      moving: [],
      badges: 1,
    });
  });

  it("opens the add card, the settings and flips a switch without moving", async () => {
    expect((await clickAndWatch(driver, `document.querySelector(".tasks-panel__add")`)).moving).toEqual([]);
    expect((await clickAndWatch(driver, button("Menu"))).moving).toEqual([]);
    expect((await clickAndWatch(driver, `document.querySelector(".switch__input")`)).moving).toEqual([]);
  });
});
