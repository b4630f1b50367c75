// Checks the catalogues against the sources: the template holds every text in use,
// and every po/<language>.po holds every message of it, none empty or fuzzy, with the
// placeholders of its source and the plural forms its header declares, and a plural
// rule that agrees with the locale's CLDR categories.
// Usage: node scripts/i18n/check.mjs [root]   (exit status 1 and a list on failure)
import { execFileSync } from "node:child_process";
import { readFileSync, readdirSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { template } from "./messages.mjs";
import { compileCatalogue, parsePo, placeholders, pluralMap, poHeader, readTranslations } from "./po.mjs";

const root = path.resolve(
  process.argv[2] ?? path.join(path.dirname(fileURLToPath(import.meta.url)), "..", ".."),
);
const poDir = path.join(root, "po");
const problems = [];
const key = (entry) => `${entry.msgid}\u0004${entry.msgidPlural ?? ""}`;
const messagesOf = (entries) => entries.filter((entry) => entry.msgid !== "");

const current = messagesOf(parsePo(template(root), "sources"));
const stored = messagesOf(parsePo(readFileSync(path.join(poDir, "fokusari.pot"), "utf8"), "fokusari.pot"));
const storedKeys = new Set(stored.map(key));
for (const entry of current) {
  if (!storedKeys.has(key(entry)))
    problems.push(`fokusari.pot lacks "${entry.msgid}" (node scripts/i18n/update-template.mjs)`);
}
const currentKeys = new Set(current.map(key));
for (const entry of stored) {
  if (!currentKeys.has(key(entry)))
    problems.push(`fokusari.pot holds "${entry.msgid}", which no source uses`);
}

const translations = readTranslations(
  poDir,
  (file) => readFileSync(file, "utf8"),
  (dir) => readdirSync(dir),
);
if (translations.length === 0) problems.push("po/ holds no translation");
for (const { tag, file, entries } of translations) {
  const where = (text) => problems.push(`${file}: ${text}`);
  try {
    execFileSync("msgfmt", ["--check", "-o", "/dev/null", path.join(poDir, file)], {
      stdio: ["ignore", "ignore", "pipe"],
    });
  } catch (error) {
    where(`msgfmt --check fails: ${String(error.stderr ?? error).trim()}`);
  }
  let forms;
  try {
    forms = pluralMap(tag, poHeader(entries), file).count;
    compileCatalogue(tag, entries, file);
  } catch (error) {
    where(error.message);
    continue;
  }
  const byKey = new Map(messagesOf(entries).map((entry) => [key(entry), entry]));
  for (const source of current) {
    const entry = byKey.get(key(source));
    if (!entry) {
      where(`lacks "${source.msgid}"`);
      continue;
    }
    if (entry.fuzzy) where(`"${source.msgid}" is marked fuzzy`);
    const expected = entry.msgidPlural === undefined ? 1 : forms;
    const wanted = placeholders(source.msgid + (source.msgidPlural ?? ""));
    for (let index = 0; index < expected; index++) {
      const text = entry.msgstr[index];
      if (!text) where(`"${source.msgid}" has an empty form ${index}`);
      else if (placeholders(text).join() !== wanted.join()) {
        where(
          `"${source.msgid}" form ${index} has {${placeholders(text).join("} {")}} instead of {${wanted.join("} {")}}`,
        );
      }
    }
    if (entry.msgstr.length !== expected)
      where(`"${source.msgid}" has ${entry.msgstr.length} forms, not ${expected}`);
  }
  for (const entry of byKey.values())
    if (!currentKeys.has(key(entry))) where(`holds "${entry.msgid}", which no source uses`);
}

if (problems.length > 0) {
  console.error(problems.join("\n"));
  process.exit(1);
}
console.log(`${translations.length} catalogues hold all ${current.length} messages`);
