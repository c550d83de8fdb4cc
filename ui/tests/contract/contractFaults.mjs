// Cases that show the contract check fails when either side changes: each changes one thing
// on the backend's side (the fixture's JSON) or in a page file, and the check must report a
// fault for the item it names.
import { readFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { check, pageFiles, readPage } from "./contract.mjs";

const ui = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const pageText = (key) => readFileSync(path.join(ui, pageFiles[key]), "utf8");

const record = (b, name) => b.records.find((r) => r.name === name);
const field = (b, recordName, name) => record(b, recordName).fields.find((f) => f.name === name);
const command = (list, name) => list.find((c) => c.name === name);
// A page file with `from` replaced by `to`; the case fails when `from` is not there.
const edit = (key, from, to) => () => {
  const text = pageText(key);
  if (!text.includes(from)) throw new Error(`${pageFiles[key]} has no ${JSON.stringify(from)}`);
  return { [key]: text.replace(from, to) };
};

// [case, change of the backend's side, change of the page's files, item that must fail]
const cases = [
  ["a record's field renamed", (b) => (field(b, "SessionInfo", "status").name = "state"), null, "record SessionInfo"],
  ["a field's type changed", (b) => (field(b, "SftpEntry", "modified").type = "number"), null, "record SftpEntry"],
  ["a record the page lacks", (b) => b.records.push({ name: "Tunnel", fields: [] }), null, "record Tunnel"],
  [
    "an event's payload record gone",
    (b) => b.records.splice(b.records.indexOf(record(b, "SessionOutputEvent")), 1),
    null,
    "event ssh-output:{} carries",
  ],
  ["an event gone", (b) => b.events.splice(2, 1), null, "event ssh-host-key-verify"],
  [
    "an event's payload changed",
    (b) => (command(b.events, "ssh-status:{}").payload = "SessionInfo"),
    null,
    "event ssh-status:{}",
  ],
  ["a command's answer changed", (b) => (command(b.commands, "connect_ssh").answer = "Host"), null, "connect_ssh"],
  [
    "a plugin command's answer changed",
    (b) => (command(b.pluginCommands, "plugin:clerk|initialize").answer = "string"),
    null,
    "plugin:clerk|initialize",
  ],
  [
    "a plugin command's argument renamed",
    (b) => (command(b.pluginCommands, "plugin:clerk|set_client_authorization_header").args = ["value"]),
    null,
    "plugin:clerk|set_client_authorization_header",
  ],
  [
    "a plugin call no longer granted",
    (b) => b.granted.splice(b.granted.indexOf("plugin:shell|open"), 1),
    null,
    "plugin:shell|open",
  ],
  [
    "a page field renamed",
    null,
    edit("types", "  fingerprint: string;\n  status:", "  fingerprint_sha256: string;\n  status:"),
    "record HostKeyVerifyEvent",
  ],
  [
    "a page field's type changed",
    null,
    edit("types", "data: Uint8Array;", "data: string;"),
    "record SessionOutputEvent",
  ],
  ["a page event renamed", null, edit("types", '"ssh-output:{}":', '"ssh-data:{}":'), "event ssh-output:{}"],
  [
    "a page record the backend lacks",
    null,
    edit(
      "types",
      "export interface Group {",
      "export interface Tunnel {\n  port: number;\n}\n\nexport interface Group {",
    ),
    "record Tunnel",
  ],
  [
    "a page answer changed",
    null,
    edit("client", 'invoke<SessionInfo>("connect_ssh"', 'invoke<Host>("connect_ssh"'),
    "connect_ssh",
  ],
  [
    "a plugin argument renamed on the page",
    null,
    edit(
      "plugins",
      '"plugin:clerk|set_client_authorization_header", { header }',
      '"plugin:clerk|set_client_authorization_header", { value: header }',
    ),
    "plugin:clerk|set_client_authorization_header",
  ],
  [
    "a plugin call that is not granted",
    null,
    edit("plugins", '"plugin:shell|open", { path }', '"plugin:shell|execute", { path }'),
    "plugin:shell|execute",
  ],
];

/** One [label, fault or null] a case, run against `backend`, the fixture's JSON. */
export function faultCaseResults(backend) {
  return cases.map(([name, changeBackend, changePage, item]) => {
    let verdict;
    try {
      const side = structuredClone(backend);
      changeBackend?.(side);
      const faults = check(side, readPage(changePage?.() ?? {})).filter(([label, fault]) => fault && label === item);
      verdict = faults.length > 0 ? null : `no fault reported for ${item}`;
    } catch (error) {
      verdict = `the case could not run: ${error.message}`;
    }
    return [`contract fault, ${name}`, verdict];
  });
}
