import { readFileSync } from "node:fs";
import { defineConfig } from "vitest/config";

// Two projects: the page's unit tests (fast, Node or happy-dom) and the end-to-end
// suite, which drives the built program and so runs one file at a time.
export default defineConfig({
  esbuild: { jsx: "automatic", jsxImportSource: "preact" },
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
