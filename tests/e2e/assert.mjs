// Assertions for the end-to-end cases.
import { deepStrictEqual, strictEqual, ok } from "node:assert/strict";
export { deepStrictEqual as equalDeep, strictEqual as equal, ok };
