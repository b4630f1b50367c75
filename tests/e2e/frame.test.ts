// SPDX-License-Identifier: MIT
// The page frame in the running program: the served document, the loading overlay and
// the title, the mode's colours, the leave-page prompt and the sizes that follow the
// window's width.
import { mkdirSync, writeFileSync } from "node:fs";
import path from "node:path";
import { By, type WebDriver } from "selenium-webdriver";
import { describe, expect, it } from "vitest";

import {
  freshDataHome,
  launchApp,
  pageEval,
  screenshot,
  useApp,
  waitFor,
  waitForClickable,
  waitForStill,
} from "./harness";

const script = <T>(driver: WebDriver, body: string, ...args: unknown[]) =>
  driver.executeScript<T>(body, ...args);

/** The loading overlay covers the card for a second; wait until a click reaches the play button. */
const waitForCard = (driver: WebDriver) => waitForClickable(driver, ".play-button");

const playLabel = (driver: WebDriver) =>
  driver.findElement(By.css(".play-button")).then((button) => button.getAttribute("aria-label"));

/**
 * Watches the loading state from inside the page: when the overlay stops being
 * displayed, what the title and the body's overflow were just before and after, and
 * when the document had arrived (the script cannot have started earlier).
 */
const WATCH_LOADING = `
  const overlay = document.querySelector('.loading-overlay');
  if (!overlay || getComputedStyle(overlay).display === 'none') return null;
  const record = window.__loading = {
    documentArrived: performance.getEntriesByType('navigation')[0].responseEnd,
    during: { title: document.title, overflow: document.body.style.overflow, loaderRunning: false },
    ended: null,
  };
  // The loader joins once the script's first render has been painted.
  const lookForLoader = () => {
    record.during.loaderRunning ||= document.querySelectorAll('.bar-loader').length === 1 &&
      document.getAnimations().some((animation) => animation.animationName === 'bar-loader');
  };
  lookForLoader();
  const observer = new MutationObserver(() => {
    lookForLoader();
    if (getComputedStyle(overlay).display !== 'none') return;
    record.ended = { at: performance.now(), title: document.title, overflow: document.body.style.overflow };
    observer.disconnect();
  });
  observer.observe(document.documentElement, { subtree: true, attributes: true, childList: true, characterData: true });
  return true;`;

describe("page frame", () => {
  const app = useApp();

  it("serves the first state as markup, and the script adopts it without doubling anything", async () => {
    const served = await pageEval<Record<string, unknown>>(
      app.driver,
      `
      const html = await (await fetch('/')).text();
      const doc = new DOMParser().parseFromString(html, 'text/html');
      const text = (selector) => doc.querySelector(selector)?.textContent;
      return {
        bodyStyle: doc.body.getAttribute('style'),
        overlayShown: doc.querySelector('.loading-overlay')?.classList.contains('loading-overlay--shown'),
        name: text('.loading-overlay__name'),
        time: text('[role="timer"]'),
        count: text('.status-count'),
        message: text('.status-message'),
        empty: text('.tasks-panel__empty'),
        loader: doc.querySelectorAll('.bar-loader').length,
        preloads: [...doc.querySelectorAll('link[rel="preload"]')].map((link) => [link.getAttribute('as'), link.type, link.crossOrigin]),
        icons: [...doc.querySelectorAll('link[rel="icon"]')].map((link) => link.getAttribute('sizes')),
        elements: [...doc.querySelectorAll('#root *')].map((element) => element.tagName).join(' '),
      };`,
    );
    expect(served).toMatchObject({
      bodyStyle: "overflow:hidden",
      overlayShown: true,
      name: "Fokusari",
      time: "25:00",
      count: "#1",
      message: "Time to focus!",
      empty: "Tasks will be shown here",
      loader: 0,
      preloads: [
        ["font", "font/ttf", "anonymous"],
        ["font", "font/ttf", "anonymous"],
      ],
      icons: ["196x196", "128x128", "96x96", "32x32"],
    });

    // Once loading is over the live page holds the served elements once each, and
    // nothing more: the loader has gone with the overlay.
    await waitForCard(app.driver);
    const live = await script<string>(
      app.driver,
      "return [...document.querySelectorAll('#root *')].map((element) => element.tagName).join(' ')",
    );
    expect(live).toBe(served.elements);
    expect(await script<number>(app.driver, "return document.querySelectorAll('main').length")).toBe(1);
  });

  it("covers the page for the first second, then shows the live title and lets it scroll", async () => {
    // The overlay lasts one second; on a busy machine the first look may come too
    // late, so start the page again until it is caught while loading.
    let watching = false;
    for (let attempt = 0; attempt < 5 && !watching; attempt++) {
      await script(app.driver, "window.fokusariBeforeReload = true; location.reload()");
      await waitFor("the new document", () =>
        script<boolean>(app.driver, "return window.fokusariBeforeReload !== true"),
      );
      watching = (await script<boolean | null>(app.driver, WATCH_LOADING)) === true;
    }
    expect(watching).toBe(true);
    await screenshot("frame-loading");

    const record = await waitFor("the overlay to end", () =>
      script<{
        documentArrived: number;
        during: Record<string, unknown>;
        ended: { at: number; title: string; overflow: string } | null;
      }>(app.driver, "return window.__loading.ended ? window.__loading : false"),
    );
    expect(record.during).toEqual({ title: "Fokusari", overflow: "hidden", loaderRunning: true });
    expect(record.ended).toMatchObject({ title: "25:00 | Time to focus!", overflow: "initial" });
    // A full second, counted from no earlier than the script could start.
    expect(record.documentArrived).toBeGreaterThan(0);
    expect(record.ended!.at - record.documentArrived).toBeGreaterThanOrEqual(1000);

    expect(await script<number>(app.driver, "return document.querySelectorAll('.bar-loader').length")).toBe(
      0,
    );
    // Nothing animates once the page is at rest: the loader's endless animation is gone.
    await waitFor("every animation to end", () =>
      script<boolean>(app.driver, "return document.getAnimations().length === 0"),
    );
    await screenshot("frame-default");
  });

  it("fades the page to the short break's colour after a skip, and the title follows", async () => {
    await waitForCard(app.driver);
    const colours = () =>
      script<string[]>(
        app.driver,
        `return [document.body, ...['.loading-overlay', '.play-button', '.control-tile']
        .map((selector) => document.querySelector(selector))].map((element) => getComputedStyle(element).backgroundColor)`,
      );
    expect(await colours()).toEqual([
      "rgb(13, 4, 4)",
      "rgb(13, 4, 4)",
      "rgba(255, 76, 76, 0.62)",
      "rgba(255, 76, 76, 0.15)",
    ]);
    expect(
      await script<string[]>(
        app.driver,
        `const body = getComputedStyle(document.body);
        return [body.transitionProperty, body.transitionDuration, body.transitionTimingFunction]`,
      ),
    ).toEqual(["background", "0.6s", "ease"]);

    await app.driver.findElement(By.xpath('//button[normalize-space(.)="Skip"]')).click();
    await waitFor("the short break's background", async () => (await colours())[0] === "rgb(4, 13, 6)");
    // The overlay is not a fading element: it takes the new colour at once.
    expect((await colours())[1]).toBe("rgb(4, 13, 6)");
    await waitFor(
      "the short break's buttons",
      async () => (await colours())[2] === "rgba(77, 218, 108, 0.62)",
    );
    expect((await colours())[3]).toBe("rgba(77, 218, 108, 0.15)");
    expect(await script<string>(app.driver, "return document.title")).toBe("05:00 | Time for a break!");
    await screenshot("frame-short-break");
  });

  it("turns from the colour shown towards the newest mode when two changes come within the fade", async () => {
    // Now in a short break: skip back to focus, and 200 ms later on to the next break,
    // sampling the background on every frame until it settles.
    const samples = await pageEval<string[]>(
      app.driver,
      `
      const skip = [...document.querySelectorAll('button')].find((button) => button.textContent.trim() === 'Skip');
      const samples = [];
      skip.click();
      setTimeout(() => skip.click(), 200);
      const start = performance.now();
      await new Promise((resolve) => {
        const frame = () => {
          samples.push(getComputedStyle(document.body).backgroundColor);
          if (performance.now() - start < 1500) requestAnimationFrame(frame); else resolve();
        };
        requestAnimationFrame(frame);
      });
      return samples;`,
    );
    const rgb = samples.map((sample) => sample.match(/\d+/g)!.slice(0, 3).map(Number));
    expect(samples.at(-1)).toBe("rgb(4, 13, 6)");
    // It never reached the focus colour in between: red stayed below 13 throughout.
    expect(Math.max(...rgb.map(([red]) => red!))).toBeLessThan(13);
  });

  it("asks before leaving only while the timer runs", async () => {
    // A beforeunload event as the engine sends it on a reload: the handler's answer is
    // whether it cancelled the event and what it set as the text.
    const leave = () =>
      script<{ cancelled: boolean; text: string }>(
        app.driver,
        `
        const event = document.createEvent('BeforeUnloadEvent');
        event.initEvent('beforeunload', false, true);
        window.dispatchEvent(event);
        return { cancelled: event.defaultPrevented, text: event.returnValue };`,
      );
    expect(await playLabel(app.driver)).toBe("Start timer");
    expect((await leave()).cancelled).toBe(false);

    await app.driver.findElement(By.css(".play-button")).click();
    await waitFor("the timer to run", async () => (await playLabel(app.driver)) === "Pause timer");
    expect(await leave()).toEqual({
      cancelled: true,
      text: "Are you sure you want to leave the page?",
    });

    await app.driver.findElement(By.css(".play-button")).click();
    await waitFor("the timer to stop", async () => (await playLabel(app.driver)) === "Start timer");
    expect((await leave()).cancelled).toBe(false);
  });
});

describe("page frame by window width", () => {
  const app = useApp();

  const frameStyles = () =>
    pageEval<Record<string, unknown>>(
      app.driver,
      `
      const style = (selector) => getComputedStyle(document.querySelector(selector));
      const main = style('main'), section = style('section.page-content');
      return {
        name: style('.loading-overlay__name').fontSize,
        mainFont: main.fontFamily,
        mainMinHeight: main.minHeight === innerHeight + 'px' || main.minHeight === '100vh',
        section: [section.marginTop, section.paddingLeft, section.paddingRight, section.minHeight],
        sectionWidth: document.querySelector('section.page-content').getBoundingClientRect().width === document.querySelector('main').getBoundingClientRect().width,
        bodyFont: style('body').fontFamily,
        scrollable: document.documentElement.scrollHeight > innerHeight,
      };`,
    );

  it.each([
    ["the default width", 1280, "90px"],
    ["below 48em", 700, "90px"],
    ["below 30em", 440, "70px"],
  ])("at %s (%i px) the product name is %s", async (_name, width, nameSize) => {
    await app.driver.manage().window().setRect({ width, height: 900 });
    await waitFor(`a ${width} px wide page`, () =>
      script<boolean>(app.driver, `return innerWidth === ${width}`),
    );
    const styles = await frameStyles();
    expect(styles).toMatchObject({
      name: nameSize,
      mainFont: 'arialRounded, "arialRounded Fallback"',
      mainMinHeight: true,
      sectionWidth: true,
      bodyFont: expect.stringMatching(
        /^-apple-system, BlinkMacSystemFont, "Segoe UI", Helvetica, Arial, sans-serif/,
      ),
    });
    expect((styles.section as string[]).slice(0, 3)).toEqual(["16px", "16px", "16px"]);
    await waitForStill(app.driver);
    await screenshot(`frame-width-${width}`);
  });
});

describe("page frame without motion", () => {
  it("keeps the loader still when the desktop asks for reduced motion", async () => {
    // GTK's animation switch is what the web view reports as prefers-reduced-motion.
    const dataHome = freshDataHome();
    mkdirSync(path.join(dataHome, ".config", "gtk-3.0"), { recursive: true });
    writeFileSync(
      path.join(dataHome, ".config", "gtk-3.0", "settings.ini"),
      "[Settings]\ngtk-enable-animations=false\n",
    );
    const app = await launchApp({ dataHome });
    try {
      const probe = await script<[boolean, string, string]>(
        app.driver,
        `
        const loader = document.createElement('div');
        loader.className = 'bar-loader';
        document.body.append(loader);
        const style = getComputedStyle(loader);
        const result = [matchMedia('(prefers-reduced-motion: reduce)').matches, style.animationName, style.backgroundSize];
        loader.remove();
        return result;`,
      );
      expect(probe.slice(0, 2)).toEqual([true, "none"]);
      // Still, it shows three dots rather than a filled square.
      expect(probe[2]).toBe(
        "8px 0px, 8px 4px, 8px 4px, 8px 0px, 8px 4px, 8px 4px, 8px 0px, 8px 4px, 8px 4px",
      );
    } finally {
      await app.close();
    }
  });
});
