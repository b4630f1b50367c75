// Reading gettext catalogues and turning them into the page's message tables.
// Only what the project's .po files use: comments, flags, msgid, msgid_plural,
// msgstr and msgstr[i], each possibly continued over several quoted lines.

const ESCAPES = { n: "\n", t: "\t", '"': '"', "\\": "\\" };

function unquote(text, where) {
  const match = /^"((?:[^"\\]|\\.)*)"$/.exec(text.trim());
  if (!match) throw new Error(`${where}: expected a quoted string`);
  return match[1].replace(/\\(.)/g, (whole, c) => {
    if (!(c in ESCAPES)) throw new Error(`${where}: unknown escape \\${c}`);
    return ESCAPES[c];
  });
}

/** The entries of a .po text: [{ msgid, msgidPlural?, msgstr: string[], fuzzy, line }]. */
export function parsePo(text, name = "catalogue") {
  const entries = [];
  let entry = null;
  let field = null;
  const finish = () => {
    if (entry && entry.msgid !== undefined) entries.push(entry);
    entry = null;
    field = null;
  };
  text.split("\n").forEach((raw, index) => {
    const line = raw.trim();
    const where = `${name}:${index + 1}`;
    if (line === "") return finish();
    if (line.startsWith("#")) {
      if (entry?.msgid !== undefined) finish();
      entry ??= { msgstr: [], fuzzy: false, line: index + 1 };
      if (line.startsWith("#,") && /\bfuzzy\b/.test(line)) entry.fuzzy = true;
      return;
    }
    if (line.startsWith('"')) {
      if (!entry || !field) throw new Error(`${where}: a continued string belongs to no field`);
      field.append(unquote(line, where));
      return;
    }
    const match = /^(msgctxt|msgid|msgid_plural|msgstr)(?:\[(\d+)\])?\s+(".*")$/.exec(line);
    if (!match) throw new Error(`${where}: cannot read "${line}"`);
    const [, keyword, indexText, quoted] = match;
    if (keyword === "msgid" && entry?.msgid !== undefined) finish();
    entry ??= { msgstr: [], fuzzy: false, line: index + 1 };
    const value = unquote(quoted, where);
    if (keyword === "msgctxt") throw new Error(`${where}: message contexts are not used`);
    if (keyword === "msgid") {
      entry.msgid = value;
      field = { append: (more) => (entry.msgid += more) };
    } else if (keyword === "msgid_plural") {
      entry.msgidPlural = value;
      field = { append: (more) => (entry.msgidPlural += more) };
    } else {
      const at = indexText === undefined ? 0 : Number(indexText);
      entry.msgstr[at] = value;
      const target = entry;
      field = { append: (more) => (target.msgstr[at] += more) };
    }
  });
  finish();
  return entries;
}

/** The header entry's fields ("Plural-Forms", "Language", ...). */
export function poHeader(entries) {
  const header = entries.find((entry) => entry.msgid === "");
  const fields = {};
  for (const line of (header?.msgstr[0] ?? "").split("\n")) {
    const at = line.indexOf(":");
    if (at > 0) fields[line.slice(0, at).trim()] = line.slice(at + 1).trim();
  }
  return fields;
}

/** `{name}` placeholders of a text, sorted. */
export function placeholders(text) {
  return [...new Set([...text.matchAll(/\{(\w+)\}/g)].map((m) => m[1]))].sort();
}

/** "pt_BR" (the file's name) as the BCP 47 tag "pt-BR". */
export function localeOfFile(base) {
  return base.replace(/_/g, "-");
}

// Gettext's plural expression is C; the only names in it are n and numbers and
// operators, which is checked before it is evaluated.
function pluralFunction(header, where) {
  const match = /nplurals\s*=\s*(\d+)\s*;\s*plural\s*=\s*([^;]+);?/.exec(header["Plural-Forms"] ?? "");
  if (!match) throw new Error(`${where}: the header has no Plural-Forms`);
  const expression = match[2].trim();
  if (!/^[\sn\d()?:<>=!&|%+\-*/]*$/.test(expression))
    throw new Error(`${where}: unexpected plural expression`);
  const select = new Function("n", `return Number(${expression});`);
  return { count: Number(match[1]), select };
}

const SAMPLES = [...Array(1001).keys(), 1000000, 2000000, 10000000];

/**
 * Which of the catalogue's plural forms each CLDR category of the locale stands for,
 * by asking both rules over a range of counts. A category that meets two forms means
 * the catalogue's rule and the locale's disagree, which is an error.
 */
export function pluralMap(locale, header, where) {
  const { count, select } = pluralFunction(header, where);
  const rules = new Intl.PluralRules(locale);
  const map = {};
  for (const n of SAMPLES) {
    const category = rules.select(n);
    const form = select(n);
    if (!(form >= 0 && form < count))
      throw new Error(`${where}: plural form ${form} for ${n} is out of range`);
    if (category in map && map[category] !== form) {
      throw new Error(
        `${where}: ${n} is "${category}" in ${locale} but takes form ${form}, not ${map[category]}`,
      );
    }
    map[category] = form;
  }
  return { count, map };
}

/** The page's table for one language: singular texts as strings, plurals by category. */
export function compileCatalogue(locale, entries, where) {
  const { map } = pluralMap(locale, poHeader(entries), where);
  const messages = {};
  for (const entry of entries) {
    if (entry.msgid === "" || entry.fuzzy) continue;
    if (entry.msgidPlural === undefined) {
      if (entry.msgstr[0]) messages[entry.msgid] = entry.msgstr[0];
      continue;
    }
    const forms = {};
    for (const [category, form] of Object.entries(map))
      if (entry.msgstr[form]) forms[category] = entry.msgstr[form];
    if (Object.keys(forms).length > 0) messages[entry.msgid] = forms;
  }
  return { locale, messages };
}

const ACCENTED = Object.fromEntries(
  [..."abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"].map((c, i) => [
    c,
    [..."åƀçđéƒĝĥîĵķļɱñöþǫŕšţûṽŵẋýžÅßÇĐÉƑĜĤÎĴĶĻṀÑÖÞǪŔŠŢÛṼŴẊÝŽ"][i],
  ]),
);

/**
 * A text of the pseudo-language: every letter accented, placeholders kept, and
 * 40 % longer in short words, between brackets that show where a cut text ends.
 */
export function pseudoText(source) {
  const accented = source
    .split(/(\{\w+\})/)
    .map((part, index) => (index % 2 === 1 ? part : part.replace(/[a-zA-Z]/g, (c) => ACCENTED[c])))
    .join("");
  const extra = Math.max(0, Math.round(source.length * 0.4) - 2);
  const words = [];
  for (let left = extra; left > 0; left -= 5) words.push("ẋẋẋẋ".slice(0, Math.min(4, left - 1)) || "ẋ");
  return `⟦${accented}${words.length > 0 ? " " + words.join(" ") : ""}⟧`;
}

/** The pseudo-language's table, made from the template. */
export function pseudoCatalogue(locale, entries) {
  const messages = {};
  for (const entry of entries) {
    if (entry.msgid === "") continue;
    messages[entry.msgid] =
      entry.msgidPlural === undefined
        ? pseudoText(entry.msgid)
        : { one: pseudoText(entry.msgid), other: pseudoText(entry.msgidPlural) };
  }
  return { locale, messages };
}

/** The translations in po/ (every `<language>.po`), by tag, own name and entries. */
export function readTranslations(poDir, readFile, listFiles) {
  return listFiles(poDir)
    .filter((name) => /^[a-z]{2,3}(_[A-Z]{2})?\.po$/.test(name))
    .sort()
    .map((name) => {
      const entries = parsePo(readFile(`${poDir}/${name}`), name);
      const tag = localeOfFile(name.slice(0, -3));
      return { tag, name: languageName(tag, poHeader(entries)), file: name, entries };
    });
}

// The catalogue's own "X-Language-Name" header, else the name ICU knows for it.
function languageName(tag, header) {
  const own = header["X-Language-Name"];
  if (own) return own;
  const name = new Intl.DisplayNames([tag], { type: "language" }).of(tag) ?? tag;
  return name.charAt(0).toLocaleUpperCase(tag) + name.slice(1);
}
