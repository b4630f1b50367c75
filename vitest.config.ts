import { readFileSync, readdirSync } from "node:fs";
import { defineConfig } from "vitest/config";
// @ts-expect-error: a plain script of the build, without types
import { readTranslations } from "./scripts/i18n/po.mjs";

// The list of translations the page offers, as the build makes it.
const languages = (
  readTranslations("po", (file: string) => readFileSync(file, "utf8"), readdirSync) as {
    tag: string;
    name: string;
  }[]
).map(({ tag, name }) => ({ tag, name }));

// Two projects: the page's unit tests (fast, Node or happy-dom) and the end-to-end
// suite, which drives the built program and so runs one file at a time.
export default defineConfig({
  esbuild: { jsx: "automatic", jsxImportSource: "preact" },
  define: { FOKUSARI_LANGUAGES: JSON.stringify(languages) },
  // The bundler imports SVG files as text; do the same in tests.
  plugins: [
    {
      name: "svg-as-text",
      enforce: "pre",
      load(id: string) {
        if (!id.endsWith(".svg")) return null;
        return `export default ${JSON.stringify(readFileSync(id, "utf8"))};`;
      },
    },
  ],
  test: {
    projects: [
      {
        extends: true,
        test: {
          name: "page",
          include: ["page/**/*.test.{ts,tsx}"],
          environment: "node",
        },
      },
      {
        extends: true,
        test: {
          name: "e2e",
          include: ["tests/e2e/**/*.test.ts"],
          environment: "node",
          // One program under test at a time: the machine has two cores.
          pool: "forks",
          poolOptions: { forks: { singleFork: true } },
          globalSetup: ["tests/e2e/scratch.ts"],
          testTimeout: 60_000,
          hookTimeout: 60_000,
        },
      },
    ],
  },
});
