// Bundles the page into one output folder: the script, the style sheet, the static
// files of page/assets, and the document pre-rendered with the page's first state.
// Usage: node page/build.mjs <out-dir>
import * as esbuild from "esbuild";
import { readFileSync, readdirSync } from "node:fs";
import { cp, mkdir, readFile, rm, writeFile } from "node:fs/promises";
import { fileURLToPath } from "node:url";
import path from "node:path";
import { compileCatalogue, parsePo, pseudoCatalogue, readTranslations } from "../scripts/i18n/po.mjs";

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

// Each translation becomes a module of its own, loaded only when chosen; the list of
// them (tag and own name) is built into the script.
const poDir = path.join(here, "..", "po");
const translations = readTranslations(
  poDir,
  (file) => readFileSync(file, "utf8"),
  (dir) => readdirSync(dir),
);
const PSEUDO = "en-XA";
const catalogues = [
  ...translations.map(({ tag, file, entries }) => [tag, compileCatalogue(tag, entries, file)]),
  [
    PSEUDO,
    pseudoCatalogue(PSEUDO, parsePo(readFileSync(path.join(poDir, "fokusari.pot"), "utf8"), "fokusari.pot")),
  ],
];
// The bench variant whose host plays the clips (bench/CMakeLists.txt) sets this.
const soundInHost = process.env.FOKUSARI_SOUND_IN_HOST === "1" ? "true" : "false";
const languageList = JSON.stringify(translations.map(({ tag, name }) => ({ tag, name })));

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
  // Fonts are served from the bundle's own paths, not inlined into the style sheet;
  // the texts of other languages are loaded from theirs.
  external: ["/_next/*", "/static/messages/*"],
  define: { FOKUSARI_LANGUAGES: languageList, FOKUSARI_SOUND_IN_HOST: soundInHost },
});
await mkdir(path.join(outDir, "static", "messages"), { recursive: true });
for (const [tag, catalogue] of catalogues) {
  await writeFile(
    path.join(outDir, "static", "messages", `${tag}.js`),
    `export default ${JSON.stringify(catalogue)};\n`,
  );
}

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
  define: { FOKUSARI_LANGUAGES: languageList },
});
const { prerenderDocument } = await import(
  "data:text/javascript;base64," + Buffer.from(renderer.outputFiles[0].contents).toString("base64")
);
const template = await readFile(path.join(here, "assets", "index.html"), "utf8");
await writeFile(path.join(outDir, "index.html"), prerenderDocument(template));
