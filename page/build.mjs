// Bundles the page into one output folder: the script, the style sheet and the
// static files of page/assets. Usage: node page/build.mjs <out-dir>
import * as esbuild from "esbuild";
import { cp, mkdir, rm } from "node:fs/promises";
import { fileURLToPath } from "node:url";
import path from "node:path";

const here = path.dirname(fileURLToPath(import.meta.url));
const outDir = path.resolve(process.argv[2] ?? path.join(here, "..", "build", "page", "dist"));

await rm(outDir, { recursive: true, force: true });
await mkdir(outDir, { recursive: true });
await cp(path.join(here, "assets"), outDir, {
  recursive: true,
  // Folder notes for developers stay in the tree, not in the program.
  filter: (src) => !/(README\.md|\.test\.tsx?)$/.test(src),
});
await esbuild.build({
  entryPoints: { app: path.join(here, "main.tsx") },
  outdir: path.join(outDir, "static"),
  bundle: true,
  format: "esm",
  target: "safari16",
  minify: true,
  legalComments: "none",
  jsx: "automatic",
  jsxImportSource: "preact",
  loader: { ".svg": "text" },
  // Fonts are served from the bundle's own paths, not inlined into the style sheet.
  external: ["/_next/*"],
  logLevel: "warning",
});
