// SPDX-License-Identifier: MIT
// The app origin as the real web view sees it: paths, fallbacks, types, headers.
import { describe, expect, it } from "vitest";
import { APP_ORIGIN, hostRoundTrip, pageEval, useApp } from "./harness";

interface Answer {
  status: number;
  type: string | null;
  allowOrigin: string | null;
  headers: string[];
  size: number;
  head: string;
}

const app = useApp();

function request(path: string): Promise<Answer> {
  return pageEval<Answer>(
    app.driver,
    `const response = await fetch(${JSON.stringify(path)});
     const bytes = new Uint8Array(await response.arrayBuffer());
     return {
       status: response.status,
       type: response.headers.get("content-type"),
       allowOrigin: response.headers.get("access-control-allow-origin"),
       headers: [...response.headers.keys()].sort(),
       size: bytes.length,
       head: new TextDecoder().decode(bytes.slice(0, 15)),
     };`,
  );
}

describe("app origin", () => {
  it("serves the page document at the root, with exactly the two headers", async () => {
    const root = await request("/");
    expect(root).toMatchObject({ status: 200, type: "text/html", allowOrigin: APP_ORIGIN });
    expect(root.headers).toEqual(["access-control-allow-origin", "content-type"]);
    expect(root.head.toLowerCase()).toBe("<!doctype html>");
    expect(await request("/index.html")).toEqual(root);
  });

  it.each([
    ["query and fragment are ignored", "/sounds/end.mp3?x=1#t", "/sounds/end.mp3", "audio/mpeg"],
    ["percent-decoding comes before the lookup", "/sounds/end%2Emp3", "/sounds/end.mp3", "audio/mpeg"],
    ["a font", "/_next/static/media/62d9adcfca7e81f5-s.p.ttf", null, "application/font-sfnt"],
    ["the icon file", "/favicon.ico", null, "image/vnd.microsoft.icon"],
    ["a start clip", "/sounds/start.m4a", null, "audio/m4a"],
    ['the ".html" form', "/index", "/index.html", "text/html"],
    ['the ".html" form of the not-found page', "/404", "/404.html", "text/html"],
    ["a missing file gives the page document", "/sounds/missing.mp3", "/index.html", "text/html"],
  ])("%s: %s", async (_, path, sameAs, type) => {
    const answer = await request(path);
    expect(answer).toMatchObject({ status: 200, type, allowOrigin: APP_ORIGIN });
    if (sameAs) expect(answer.size).toBe((await request(sameAs)).size);
  });

  it("keeps the page at the origin: other navigations are refused", async () => {
    await app.driver.executeScript("window.e2eStayed = true; location.href = 'https://example.com/'");
    await hostRoundTrip(app.driver);
    expect(await app.driver.executeScript("return window.e2eStayed")).toBe(true);
    expect(await app.driver.getCurrentUrl()).toBe(`${APP_ORIGIN}/`);
    expect(await app.driver.executeScript("return window.open('fokusari://app/index.html') === null")).toBe(
      true,
    );
    expect((await app.driver.getAllWindowHandles()).length).toBe(1);
  });
});
