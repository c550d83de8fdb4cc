// Checks that the backend and the page agree on their contract (contract.mjs): every
// command, plugin call, record and event; then the cases that show the check fails when
// either side changes (contractFaults.mjs).
// Usage: node tests/contract/commandTable.mjs <backend table JSON file>
// Prints one line an item (a line a fault) and ends with "N passed, N failed".
import { readFileSync } from "node:fs";
import { check, readPage } from "./contract.mjs";
import { faultCaseResults } from "./contractFaults.mjs";

const backend = JSON.parse(readFileSync(process.argv[2], "utf8"));
const results = [...check(backend, readPage()), ...faultCaseResults(backend)];
let passed = 0;
let failed = 0;
for (const [item, fault] of results) {
  if (fault) {
    failed++;
    console.log(`FAIL ${item}: ${fault}`);
  } else {
    passed++;
    console.log(`ok   ${item}`);
  }
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
