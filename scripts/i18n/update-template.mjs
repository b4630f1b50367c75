// Writes po/fokusari.pot from the sources. Usage: node scripts/i18n/update-template.mjs
import { writeFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { template } from "./messages.mjs";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..", "..");
writeFileSync(path.join(root, "po", "fokusari.pot"), template(root));
