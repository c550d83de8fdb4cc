// Checks that the backend and the page agree on their contract: the same commands with the
// same argument keys and answer types, and the same records with the same fields of the same
// JSON types. The backend side is the JSON printed by the command_table fixture program; the
// page side is read from the TypeScript of the IPC client, of the record types and of the
// tests' IPC table.
// Usage: node tests/contract/commandTable.mjs <backend table JSON file>
// Prints one line a command and a record (a line a fault) and ends with "N passed, N failed".
import { readFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import ts from "typescript";

const ui = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const clientFile = path.join(ui, "src/ipc/IpcClient.ts");
const tableFile = path.join(ui, "tests/shared/ipcTable.ts");
const typesFile = path.join(ui, "src/ipc/types.ts");

// Backend commands the page never calls.
const backendOnly = new Set(["clear_user_session"]);

function parse(file) {
  return ts.createSourceFile(file, readFileSync(file, "utf8"), ts.ScriptTarget.Latest, true);
}

function exportedConst(source, name) {
  for (const statement of source.statements) {
    if (!ts.isVariableStatement(statement)) continue;
    for (const d of statement.declarationList.declarations) {
      if (ts.isIdentifier(d.name) && d.name.text === name && d.initializer) return d.initializer;
    }
  }
  throw new Error(`${path.basename(source.fileName)} has no ${name}`);
}

function withoutAssertions(node) {
  while (ts.isAsExpression(node) || ts.isSatisfiesExpression(node) || ts.isParenthesizedExpression(node)) {
    node = node.expression;
  }
  return node;
}

function propertyName(name) {
  return ts.isIdentifier(name) || ts.isStringLiteral(name) ? name.text : undefined;
}

// The keys of an object literal, or an error text when one cannot be read.
function objectKeys(node, where) {
  if (!node) return [];
  node = withoutAssertions(node);
  if (!ts.isObjectLiteralExpression(node)) throw new Error(`${where}: the arguments are not an object literal`);
  return node.properties.map((p) => {
    const key = ts.isPropertyAssignment(p) || ts.isShorthandPropertyAssignment(p) ? propertyName(p.name) : undefined;
    if (key === undefined) throw new Error(`${where}: an argument key that is not a plain name`);
    return key;
  });
}

// The type aliases and interfaces of the page's record types, by name.
const types = (() => {
  const aliases = new Map();
  const interfaces = new Map();
  for (const statement of parse(typesFile).statements) {
    if (ts.isTypeAliasDeclaration(statement)) aliases.set(statement.name.text, statement.type);
    if (ts.isInterfaceDeclaration(statement)) interfaces.set(statement.name.text, statement);
  }
  return { aliases, interfaces };
})();

// A TypeScript type as the JSON type it admits, spelt as the backend spells it: "string",
// "number", "boolean", "null", a record's name, "T[]", or a union "string | null" (string
// literals count as "string"; null comes last).
function jsonType(node, where) {
  switch (node.kind) {
    case ts.SyntaxKind.StringKeyword:
      return "string";
    case ts.SyntaxKind.NumberKeyword:
      return "number";
    case ts.SyntaxKind.BooleanKeyword:
      return "boolean";
    case ts.SyntaxKind.NullKeyword:
      return "null";
  }
  if (ts.isParenthesizedTypeNode(node)) return jsonType(node.type, where);
  if (ts.isLiteralTypeNode(node)) {
    if (node.literal.kind === ts.SyntaxKind.NullKeyword) return "null";
    if (ts.isStringLiteral(node.literal)) return "string";
    if (ts.isNumericLiteral(node.literal)) return "number";
    if (node.literal.kind === ts.SyntaxKind.TrueKeyword || node.literal.kind === ts.SyntaxKind.FalseKeyword)
      return "boolean";
  }
  if (ts.isArrayTypeNode(node)) return `${jsonType(node.elementType, where)}[]`;
  if (ts.isUnionTypeNode(node)) {
    const members = [...new Set(node.types.flatMap((t) => jsonType(t, where).split(" | ")))];
    return [...members.filter((m) => m !== "null"), ...members.filter((m) => m === "null")].join(" | ");
  }
  if (ts.isTypeReferenceNode(node) && ts.isIdentifier(node.typeName)) {
    const name = node.typeName.text;
    if (name === "Array" && node.typeArguments?.length === 1) return `${jsonType(node.typeArguments[0], where)}[]`;
    if (types.aliases.has(name)) return jsonType(types.aliases.get(name), where);
    if (types.interfaces.has(name)) return name;
  }
  throw new Error(`${where}: a type that is not a JSON type of the page's records: ${node.getText()}`);
}

// The fields of a record interface of types.ts: name -> JSON type (an optional `?` key is
// the same field: the backend reads a missing key as null).
function pageFields(record) {
  const fields = new Map();
  for (const member of types.interfaces.get(record).members) {
    if (!ts.isPropertySignature(member) || !member.type) continue;
    const name = propertyName(member.name);
    fields.set(name, jsonType(member.type, `${record}.${name}`));
  }
  return fields;
}

// IpcClient method -> { command, keys }, from each method's invoke("command", { keys }) call.
function readClient() {
  const object = withoutAssertions(exportedConst(parse(clientFile), "IpcClient"));
  const methods = new Map();
  for (const p of object.properties) {
    const method = propertyName(p.name);
    let call;
    const find = (node) => {
      if (call) return;
      if (ts.isCallExpression(node) && ts.isIdentifier(node.expression) && node.expression.text === "invoke") {
        call = node;
      } else {
        ts.forEachChild(node, find);
      }
    };
    find(p);
    if (!call || !ts.isStringLiteral(call.arguments[0])) {
      throw new Error(`IpcClient.${method}: no invoke("command", ...) call`);
    }
    const answer = call.typeArguments?.[0];
    methods.set(method, {
      command: call.arguments[0].text,
      keys: objectKeys(call.arguments[1], `IpcClient.${method}`),
      answer: answer ? jsonType(answer, `IpcClient.${method}`) : undefined,
    });
  }
  return methods;
}

// Rows of the tests' IPC table: [method, arguments, command, argument object].
function readTable() {
  const array = withoutAssertions(exportedConst(parse(tableFile), "ipcTable"));
  return array.elements.map((row) => {
    const [method, , command, args] = row.elements;
    return { method: method.text, command: command.text, keys: objectKeys(args, `ipcTable row ${method.text}`) };
  });
}

const sameKeys = (a, b) => a.length === b.length && [...a].sort().every((k, i) => k === [...b].sort()[i]);
const shown = (keys) => `{${keys.join(", ")}}`;

const backendSide = JSON.parse(readFileSync(process.argv[2], "utf8"));
const backend = new Map(backendSide.commands.map((c) => [c.name, c.args]));
const backendAnswers = new Map(backendSide.commands.map((c) => [c.name, c.answer]));
const client = readClient();
const table = readTable();

const results = [];
const byCommand = new Map([...client].map(([method, c]) => [c.command, { method, ...c }]));
for (const [method, c] of client) {
  if ([...client.values()].filter((o) => o.command === c.command).length > 1) {
    results.push([c.command, `more than one IpcClient method calls it (${method})`]);
  }
}
for (const [command, keys] of backend) {
  const page = byCommand.get(command);
  if (backendOnly.has(command)) {
    results.push([command, page ? `IpcClient.${page.method} calls a command listed as backend-only` : null]);
  } else if (!page) {
    results.push([command, "the backend has it; IpcClient has no method for it"]);
  } else if (!sameKeys(page.keys, keys)) {
    results.push([command, `the backend reads ${shown(keys)}; IpcClient.${page.method} sends ${shown(page.keys)}`]);
  } else if (page.answer !== backendAnswers.get(command)) {
    results.push([
      command,
      `the backend answers ${backendAnswers.get(command)}; IpcClient.${page.method} expects ${page.answer ?? "no type"}`,
    ]);
  } else {
    results.push([command, null]);
  }
}
for (const [command, page] of byCommand) {
  if (!backend.has(command))
    results.push([command, `IpcClient.${page.method} calls it; the backend has no such command`]);
}
for (const command of backendOnly) {
  if (!backend.has(command)) results.push([command, "listed as backend-only; the backend has no such command"]);
}
for (const row of table) {
  const keys = backend.get(row.command);
  const page = client.get(row.method);
  let fault = null;
  if (!page) fault = `the IPC table names a method IpcClient lacks: ${row.method}`;
  else if (page.command !== row.command)
    fault = `the IPC table has ${row.method} call it; IpcClient calls ${page.command}`;
  else if (!keys) fault = `the IPC table names it; the backend has no such command`;
  else if (!sameKeys(row.keys, keys))
    fault = `the backend reads ${shown(keys)}; the IPC table sends ${shown(row.keys)}`;
  if (fault) results.push([row.command, fault]);
}
const tabled = new Set(table.map((r) => r.method));
for (const method of client.keys()) {
  if (!tabled.has(method))
    results.push([client.get(method).command, `the IPC table has no row for IpcClient.${method}`]);
}

// Every record of the backend against its interface in types.ts, field by field.
for (const record of backendSide.records) {
  const label = `record ${record.name}`;
  if (!types.interfaces.has(record.name)) {
    results.push([label, "the backend has it; types.ts has no interface of that name"]);
    continue;
  }
  const page = pageFields(record.name);
  const faults = [];
  for (const field of record.fields) {
    const type = page.get(field.name);
    if (type === undefined) faults.push(`field ${field.name}: the backend has it (${field.type}); types.ts lacks it`);
    else if (type !== field.type)
      faults.push(`field ${field.name}: the backend's type is ${field.type}; types.ts says ${type}`);
  }
  const known = new Set(record.fields.map((f) => f.name));
  for (const [name, type] of page) {
    if (!known.has(name)) faults.push(`field ${name}: types.ts has it (${type}); the backend lacks it`);
  }
  if (faults.length === 0) results.push([label, null]);
  for (const fault of faults) results.push([label, fault]);
}

let passed = 0;
let failed = 0;
for (const [command, fault] of results) {
  if (fault) {
    failed++;
    console.log(`FAIL ${command}: ${fault}`);
  } else {
    passed++;
    console.log(`ok   ${command}`);
  }
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
