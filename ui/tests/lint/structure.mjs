// The page's structure rules that a linter does not check: no two folders of src/ import each
// other (directly or around a loop), and no CSS class selector is defined in two CSS files.
import fs from "node:fs";
import path from "node:path";
import ts from "typescript";

/** All files under `dir` whose names match `pattern`, as paths relative to `dir`. */
export function filesUnder(dir, pattern) {
  return fs
    .readdirSync(dir, { recursive: true, withFileTypes: true })
    .filter((e) => e.isFile() && pattern.test(e.name))
    .map((e) => path.relative(dir, path.join(e.parentPath ?? e.path, e.name)))
    .sort();
}

function resolveImport(files, from, specifier) {
  if (!specifier.startsWith(".")) return null;
  const base = path.normalize(path.join(path.dirname(from), specifier));
  const candidates = [base, ...[".ts", ".tsx", ".js", ".mjs"].flatMap((x) => [base + x, path.join(base, "index" + x)])];
  return candidates.find((c) => files.has(c)) ?? null;
}

/** Folder → the folders its files import, from sources given as { path: text }. */
export function folderGraph(sources) {
  const files = new Set(Object.keys(sources));
  const graph = new Map();
  for (const [file, text] of Object.entries(sources)) {
    const from = path.dirname(file);
    if (!graph.has(from)) graph.set(from, new Set());
    for (const { fileName } of ts.preProcessFile(text, true, true).importedFiles) {
      const target = resolveImport(files, file, fileName);
      const to = target && path.dirname(target);
      if (to && to !== from) graph.get(from).add(to);
    }
  }
  return graph;
}

/** Each loop of folders once, as [a, b, ..., a]; empty when the graph has none. */
export function folderCycles(graph) {
  const cycles = [];
  const seen = new Set();
  const state = new Map(); // folder -> "open" | "done"
  const stack = [];
  const visit = (node) => {
    state.set(node, "open");
    stack.push(node);
    for (const next of [...(graph.get(node) ?? [])].sort()) {
      if (state.get(next) === "open") {
        const loop = [...stack.slice(stack.indexOf(next)), next];
        const key = [...loop.slice(0, -1)].sort().join(" ");
        if (!seen.has(key)) {
          seen.add(key);
          cycles.push(loop);
        }
      } else if (!state.has(next)) {
        visit(next);
      }
    }
    stack.pop();
    state.set(node, "done");
  };
  for (const node of [...graph.keys()].sort()) if (!state.has(node)) visit(node);
  return cycles;
}

/**
 * Class → the CSS files that define it: a top-level rule whose selector (or one of its list)
 * is the class alone, maybe with pseudo-classes, as `.name` or `.name:hover`. Rules that style
 * it together with another class (`.name.wide`, `.panel .name`) or in a media query are left out.
 */
export function classDefinitions(sheets) {
  const owners = new Map();
  for (const [file, text] of Object.entries(sheets)) {
    const css = text.replace(/\/\*[\s\S]*?\*\//g, "");
    let depth = 0;
    let start = 0;
    for (let i = 0; i < css.length; i++) {
      if (css[i] === "{") {
        const selector = css.slice(start, i).trim();
        if (depth === 0 && !selector.startsWith("@")) {
          for (const part of selector.split(",")) {
            const plain = part.trim().match(/^\.(-?[_a-zA-Z][\w-]*)(:{1,2}[\w-]+(\([^)]*\))?)*$/);
            if (plain) {
              if (!owners.has(plain[1])) owners.set(plain[1], new Set());
              owners.get(plain[1]).add(file);
            }
          }
        }
        depth++;
        start = i + 1;
      } else if (css[i] === "}") {
        depth--;
        start = i + 1;
      } else if (css[i] === ";" && depth === 0) {
        start = i + 1;
      }
    }
  }
  return owners;
}

/** Classes defined on their own in more than one CSS file, with those files. */
export function classesDefinedTwice(sheets) {
  return [...classDefinitions(sheets)]
    .filter(([, files]) => files.size > 1)
    .map(([name, files]) => ({ name, files: [...files].sort() }));
}

/**
 * Files of the unit tests (paths relative to tests/unit) that do not sit where the tree that
 * mirrors src/ puts them: a test belongs in a folder that src/ has (given as its relative
 * folder paths, "." for src/ itself); helpers and fakes belong under support/.
 */
export function misplacedTests(testFiles, srcFolders) {
  const folders = new Set(srcFolders);
  return testFiles.filter((file) => {
    const folder = path.dirname(file);
    if (folder === "support" || folder.startsWith("support/")) return false;
    return !/\.test\.tsx?$/.test(file) || !folders.has(folder);
  });
}
