// Checks where the page reaches the world without a port (run by `make test`, ctest
// page.imports). Import rules are dependency-cruiser's (.dependency-cruiser.cjs); a
// global is no import, so this asks TypeScript's checker what each name resolves to:
//
// - main.tsx (which wires the adapters) and the real adapters in platform/ may use any
//   global; the real adapters are the modules that dependency-cruiser's rule
//   "real-adapters-only-in-main" lets only main.tsx import, and any other module of
//   platform/ that touches a global is reported, so none escapes that rule;
// - the views (ui/) may use the DOM, but time, frames, storage, the message box,
//   sounds and notifications only through their ports;
// - everything else (runtime/, engine/, tasks/, cues/, app.ts) uses no host global at
//   all: no browser or Node global, and no clock through Date.
//
// Tests and test support are left out. Usage: node page/check-globals.mjs
import { createRequire } from "node:module";
import path from "node:path";
import { fileURLToPath } from "node:url";
import ts from "typescript";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const page = path.join(root, "page") + path.sep;

const cruiserRules = createRequire(import.meta.url)(path.join(root, ".dependency-cruiser.cjs")).forbidden;
const realAdapters = new RegExp(
  cruiserRules.find((rule) => rule.name === "real-adapters-only-in-main").to.path,
);

// What a view reaches only through a port.
const PORTED = new Set([
  "setTimeout",
  "clearTimeout",
  "setInterval",
  "clearInterval",
  "requestAnimationFrame",
  "cancelAnimationFrame",
  "requestIdleCallback",
  "performance",
  "localStorage",
  "sessionStorage",
  "alert",
  "Notification",
  "Audio",
]);
const GLOBAL_OBJECTS = new Set(["window", "globalThis", "self"]);
// Declarations of host globals: the browser's and Node's.
const HOST_DECLARATIONS = /[\\/](lib\.dom(\.iterable)?\.d\.ts|lib\.webworker[^\\/]*|@types[\\/]node[\\/].*)$/;

function zoneOf(file) {
  const relative = path.relative(page, file).split(path.sep).join("/");
  if (
    /\.test\.tsx?$/.test(relative) ||
    /^(platform\/fakes|engine\/settings-fixture|ui\/test-mount)\./.test(relative)
  ) {
    return "skip";
  }
  if (realAdapters.test(`page/${relative}`) || relative === "main.tsx") return "adapter";
  if (relative.startsWith("platform/")) return "port";
  if (relative.startsWith("ui/")) return "view";
  return "model";
}

function isHostGlobal(checker, node) {
  const symbol = checker.getSymbolAtLocation(node);
  const declarations = symbol?.declarations ?? [];
  return (
    declarations.length > 0 &&
    declarations.every((declaration) => HOST_DECLARATIONS.test(declaration.getSourceFile().fileName))
  );
}

/** True when the identifier names something rather than being the name of a member. */
function isReference(node) {
  const parent = node.parent;
  if (ts.isPropertyAccessExpression(parent) && parent.name === node) return false;
  if (ts.isQualifiedName(parent) && parent.right === node) return false;
  if ((ts.isPropertyAssignment(parent) || ts.isMethodDeclaration(parent)) && parent.name === node)
    return false;
  if (ts.isPropertySignature(parent) || ts.isPropertyDeclaration(parent)) return parent.initializer === node;
  // Types (`HTMLElement` as a type, `typeof window`) reach nothing at run time.
  for (let at = parent; at; at = at.parent) {
    if (ts.isTypeNode(at) || ts.isHeritageClause(at)) return false;
    if (ts.isExpression(at) || ts.isStatement(at)) break;
  }
  return true;
}

function problemsIn(checker, source, zone) {
  const found = [];
  const report = (node, what) => {
    const { line, character } = source.getLineAndCharacterOfPosition(node.getStart(source));
    found.push(`${path.relative(root, source.fileName)}:${line + 1}:${character + 1}: ${what}`);
  };
  const visit = (node) => {
    // A clock read through Date: Date.now() or a new Date() of no arguments.
    if (
      (ts.isPropertyAccessExpression(node) &&
        node.expression.getText(source) === "Date" &&
        node.name.text === "now") ||
      (ts.isNewExpression(node) && node.expression.getText(source) === "Date" && !node.arguments?.length)
    ) {
      report(node, "reads the clock through Date; use the clock port");
    }
    if (ts.isIdentifier(node) && isReference(node) && isHostGlobal(checker, node)) {
      if (zone === "model")
        report(node, `uses the global ${node.text}; the model reaches the world through ports`);
      else if (zone === "port")
        report(node, `uses the global ${node.text}; only the real adapters may (.dependency-cruiser.cjs)`);
      else if (PORTED.has(node.text)) report(node, `uses the global ${node.text}; views use its port`);
    }
    if (
      zone === "view" &&
      ts.isPropertyAccessExpression(node) &&
      ts.isIdentifier(node.expression) &&
      GLOBAL_OBJECTS.has(node.expression.text) &&
      PORTED.has(node.name.text)
    ) {
      report(node, `uses ${node.expression.text}.${node.name.text}; views use its port`);
    }
    ts.forEachChild(node, visit);
  };
  visit(source);
  return found;
}

const configPath = path.join(root, "tsconfig.json");
const config = ts.getParsedCommandLineOfConfigFile(
  configPath,
  {},
  { ...ts.sys, onUnRecoverableConfigFileDiagnostic: () => {} },
);
const program = ts.createProgram({ rootNames: config.fileNames, options: config.options });
const checker = program.getTypeChecker();
const problems = program
  .getSourceFiles()
  .filter(
    (source) =>
      source.fileName.startsWith(page.split(path.sep).join("/")) || source.fileName.startsWith(page),
  )
  .flatMap((source) => {
    const zone = zoneOf(path.resolve(source.fileName));
    return zone === "skip" || zone === "adapter" ? [] : problemsIn(checker, source, zone);
  });

if (problems.length > 0) {
  console.error(problems.join("\n"));
  console.error(
    `\n${problems.length} use(s) of a host global outside the real adapters (see page/README.md).`,
  );
  process.exit(1);
}
console.log(
  "no host global outside the real adapters and the views; views use the ports for time and storage",
);
