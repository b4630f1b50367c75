// Bundles the page into one output folder: the script, the style sheet, the static
// files of page/assets, and the document pre-rendered with the page's first state.
// Usage: node page/build.mjs <out-dir>
import * as esbuild from "esbuild";
import { cp, mkdir, readFile, rm, writeFile } from "node:fs/promises";
import { fileURLToPath } from "node:url";
import path from "node:path";

const here = path.dirname(fileURLToPath(import.meta.url));
const outDir = path.resolve(process.argv[2] ?? path.join(here, "..", "build", "page", "dist"));

const shared = {
  bundle: true,
  format: "esm",
  legalComments: "none",
  jsx: "automatic",
  jsxImportSource: "preact",
  logLevel: "warning",
};

await rm(outDir, { recursive: true, force: true });
await mkdir(outDir, { recursive: true });
await cp(path.join(here, "assets"), outDir, {
  recursive: true,
  // Folder notes for developers stay in the tree, not in the program.
  filter: (src) => !/(README\.md|\.test\.tsx?)$/.test(src),
});
await esbuild.build({
  ...shared,
  entryPoints: { app: path.join(here, "main.tsx") },
  outdir: path.join(outDir, "static"),
  target: "safari16",
  minify: true,
  loader: { ".svg": "text" },
  // Fonts are served from the bundle's own paths, not inlined into the style sheet.
  external: ["/_next/*"],
});

// The same views, rendered once in Node on fake ports: the served document paints the
// first state before the script runs, and the script then takes that markup over.
const renderer = await esbuild.build({
  ...shared,
  entryPoints: [path.join(here, "ui", "frame", "prerender.tsx")],
  platform: "node",
  target: "node20",
  write: false,
  // The style sheet is the client bundle's; the renderer only needs the markup.
  loader: { ".svg": "text", ".css": "empty" },
});
const { prerenderDocument } = await import(
  "data:text/javascript;base64," + Buffer.from(renderer.outputFiles[0].contents).toString("base64")
);
const template = await readFile(path.join(here, "assets", "index.html"), "utf8");
await writeFile(path.join(outDir, "index.html"), prerenderDocument(template));
