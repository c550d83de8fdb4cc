// Runs the structure rules over src/ and the unit tests, after cases that show the rules catch
// what they should.
// Prints one line a check and ends with "N passed, N failed".
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { classesDefinedTwice, filesUnder, folderCycles, folderGraph, misplacedTests } from "./structure.mjs";

const src = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../src");
const unitTests = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../unit");
let passed = 0;
let failed = 0;
function check(what, problems) {
  if (problems.length === 0) {
    passed++;
    console.log(`ok   ${what}`);
  } else {
    failed++;
    console.log(`FAIL ${what}`);
    for (const p of problems) console.log(`     ${p}`);
  }
}

// [case, sources, loops expected]
const cycleCases = [
  ["no imports", { "a/x.ts": "export const x = 1;" }, []],
  ["one way", { "a/x.ts": 'import { y } from "../b/y";', "b/y.ts": "export const y = 1;" }, []],
  ["two folders", { "a/x.ts": 'import { y } from "../b/y";', "b/y.ts": 'import type { X } from "../a/x";' }, ["a b a"]],
  [
    "three folders around",
    { "a/x.ts": 'import "../b/y";', "b/y.ts": 'export * from "../c/z";', "c/z.tsx": 'import { x } from "../a/x";' },
    ["a b c a"],
  ],
  [
    "folder and its parent",
    { "x.ts": 'import { y } from "./b/y";', "b/y.ts": 'import { x } from "../x.ts";' },
    [". b ."],
  ],
  ["inside one folder", { "a/x.ts": 'import "./y";', "a/y.ts": 'import "./x";' }, []],
  ["index file", { "a/x.ts": 'import "../b";', "b/index.ts": 'import "../a/x";' }, ["a b a"]],
  ["packages are not folders", { "a/x.ts": 'import { create } from "zustand";' }, []],
  ["a lazy import counts", { "a/x.ts": 'const y = () => import("../b/y");', "b/y.ts": 'import "../a/x";' }, ["a b a"]],
];
for (const [name, sources, expected] of cycleCases) {
  const got = folderCycles(folderGraph(sources)).map((loop) => loop.join(" "));
  const same = JSON.stringify(got) === JSON.stringify(expected);
  check(`folder loops, ${name}`, same ? [] : [`expected ${JSON.stringify(expected)}, got ${JSON.stringify(got)}`]);
}

// [case, sheets, classes expected to be defined twice]
const twiceCases = [
  ["one file", { "a.css": ".button { color: red; }\n.button:hover { color: blue; }" }, []],
  ["two files", { "a.css": ".button { color: red; }", "b.css": ".button { color: blue; }" }, ["button"]],
  ["a pseudo-class counts", { "a.css": ".button { a: b; }", "b.css": ".button:not(.x):hover { a: c; }" }, ["button"]],
  ["with another class", { "a.css": ".button { a: b; }", "b.css": ".button.big:hover { a: c; }" }, []],
  ["in a list", { "a.css": ".x, .button { color: red; }", "b.css": ".button { color: blue; }" }, ["button"]],
  ["styled inside another", { "a.css": ".button { color: red; }", "b.css": ".panel .button { color: blue; }" }, []],
  ["inside a media query", { "a.css": ".button { a: b; }", "b.css": "@media (x) { .button { a: c; } }" }, []],
  ["a comment", { "a.css": ".button { a: b; }", "b.css": "/* .button { a: c; } */" }, []],
  ["a longer name", { "a.css": ".button { a: b; }", "b.css": ".button-row { a: c; }" }, []],
];
for (const [name, sheets, expected] of twiceCases) {
  const got = classesDefinedTwice(sheets).map((c) => c.name);
  const same = JSON.stringify(got) === JSON.stringify(expected);
  check(
    `classes defined twice, ${name}`,
    same ? [] : [`expected ${JSON.stringify(expected)}, got ${JSON.stringify(got)}`],
  );
}

// [case, test files, folders of src/, files expected misplaced]
const mirrorCases = [
  ["a test beside its folder", ["stores/a.test.ts"], [".", "stores"], []],
  ["a test of the root", ["app.test.ts"], [".", "stores"], []],
  ["a folder src/ lacks", ["storez/a.test.ts"], [".", "stores"], ["storez/a.test.ts"]],
  ["nested folders", ["components/Tabs/a.test.ts"], [".", "components", "components/Tabs"], []],
  ["a helper beside the tests", ["stores/fake.ts"], [".", "stores"], ["stores/fake.ts"]],
  ["helpers under support", ["support/fake.ts", "support/node.d.ts"], ["."], []],
  ["a folder named like support", ["supports/a.test.ts"], ["."], ["supports/a.test.ts"]],
];
for (const [name, tests, folders, expected] of mirrorCases) {
  const got = misplacedTests(tests, folders);
  const same = JSON.stringify(got) === JSON.stringify(expected);
  check(
    `tests mirroring src/, ${name}`,
    same ? [] : [`expected ${JSON.stringify(expected)}, got ${JSON.stringify(got)}`],
  );
}

const read = (pattern) =>
  Object.fromEntries(filesUnder(src, pattern).map((f) => [f, fs.readFileSync(path.join(src, f), "utf8")]));
check(
  "no folder of src/ imports itself around a loop",
  folderCycles(folderGraph(read(/\.(tsx?|jsx?|mjs)$/))).map((loop) => loop.join(" → ")),
);
check(
  "no class is defined in two CSS files of src/",
  classesDefinedTwice(read(/\.css$/)).map(({ name, files }) => `.${name}: ${files.join(", ")}`),
);

const srcFolders = [".", ...new Set(filesUnder(src, /./).map((f) => path.dirname(f)))];
check(
  "the unit tests mirror src/, their helpers under support/",
  misplacedTests(filesUnder(unitTests, /\.ts$/), srcFolders),
);

console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
