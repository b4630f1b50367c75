// Finds every text the page passes to t(...) and tn(...), the texts of the desktop entry
// and the AppStream file, and the host's own texts (tr(...) and N_(...) in its C++), the
// last two through xgettext, as one template.
import { execFileSync } from "node:child_process";
import { readdirSync, readFileSync } from "node:fs";
import path from "node:path";
import ts from "typescript";

const FUNCTIONS = { t: [0], tn: [1, 2] };
export const DESKTOP_FILES = [
  "packaging/com.fokusari.dev.desktop",
  "packaging/com.fokusari.dev.metainfo.xml",
];

/** The host's sources that may hold texts a user reads (its tests hold none). */
function hostSources(root) {
  return ["host/core/src", "host/platform"].flatMap((folder) =>
    readdirSync(path.join(root, folder))
      .filter((name) => name.endsWith(".cpp"))
      .sort()
      .map((name) => `${folder}/${name}`),
  );
}

function sourceFiles(folder) {
  return readdirSync(folder, { withFileTypes: true, recursive: true })
    .filter((item) => item.isFile() && /\.tsx?$/.test(item.name) && !/\.(test|d)\.tsx?$/.test(item.name))
    .map((item) => path.join(item.parentPath ?? item.path, item.name))
    .sort();
}

/** [{ msgid, msgidPlural?, refs: ["page/x.tsx:12"] }] in order of first use. */
export function pageMessages(root) {
  const found = new Map();
  const errors = [];
  for (const file of sourceFiles(path.join(root, "page"))) {
    const relative = path.relative(root, file);
    const source = ts.createSourceFile(file, readFileSync(file, "utf8"), ts.ScriptTarget.Latest, true);
    const visit = (node) => {
      if (
        ts.isCallExpression(node) &&
        ts.isIdentifier(node.expression) &&
        node.expression.text in FUNCTIONS
      ) {
        const where = `${relative}:${source.getLineAndCharacterOfPosition(node.getStart()).line + 1}`;
        const texts = FUNCTIONS[node.expression.text].map((index) => node.arguments[index]);
        if (texts.every((arg) => arg && ts.isStringLiteralLike(arg))) {
          const [msgid, msgidPlural] = texts.map((arg) => arg.text);
          const known = found.get(msgid);
          if (known && known.msgidPlural !== msgidPlural)
            errors.push(`${where}: "${msgid}" is used with two plural forms`);
          else if (known) known.refs.push(where);
          else found.set(msgid, { msgid, msgidPlural, refs: [where] });
        } else {
          errors.push(`${where}: ${node.expression.text}() needs its texts written as plain string literals`);
        }
      }
      ts.forEachChild(node, visit);
    };
    visit(source);
  }
  if (errors.length > 0) throw new Error(errors.join("\n"));
  return [...found.values()];
}

function quote(text) {
  const escaped = text.replace(/\\/g, "\\\\").replace(/"/g, '\\"').replace(/\n/g, "\\n");
  return `"${escaped}"`;
}

const HEADER = `# Texts of Fokusari. Made by scripts/i18n/update-template.mjs; do not edit.
msgid ""
msgstr ""
"Project-Id-Version: fokusari\\n"
"MIME-Version: 1.0\\n"
"Content-Type: text/plain; charset=UTF-8\\n"
"Content-Transfer-Encoding: 8bit\\n"
"Plural-Forms: nplurals=2; plural=(n != 1);\\n"
`;

/** The template's text: the page's messages, then the desktop files' (xgettext). */
export function template(root) {
  const page = pageMessages(root)
    .map((m) => {
      const lines = [`#: ${m.refs.join(" ")}`];
      if (placeholdersIn(m)) lines.push("#, javascript-format");
      lines.push(`msgid ${quote(m.msgid)}`);
      if (m.msgidPlural === undefined) lines.push('msgstr ""');
      else lines.push(`msgid_plural ${quote(m.msgidPlural)}`, 'msgstr[0] ""', 'msgstr[1] ""');
      return lines.join("\n");
    })
    .join("\n\n");
  const desktop = DESKTOP_FILES.map((file) =>
    execFileSync("xgettext", ["--omit-header", "--no-wrap", "--add-location=file", "-o", "-", file], {
      cwd: root,
      encoding: "utf8",
    }),
  ).join("\n");
  const host = execFileSync(
    "xgettext",
    [
      "--omit-header",
      "--no-wrap",
      "--add-location=file",
      "--language=C++",
      "--from-code=UTF-8",
      "--keyword",
      "--keyword=tr:1",
      "--keyword=N_:1",
      "-o",
      "-",
      ...hostSources(root),
    ],
    { cwd: root, encoding: "utf8" },
  );
  // A text that two of them use is one message, with every place.
  return execFileSync("msguniq", ["--no-wrap", "-"], {
    input: `${HEADER}\n${page}\n\n${desktop.trim()}\n\n${host.trim()}\n`,
    encoding: "utf8",
  });
}

function placeholdersIn(message) {
  return /\{\w+\}/.test(message.msgid + (message.msgidPlural ?? ""));
}
