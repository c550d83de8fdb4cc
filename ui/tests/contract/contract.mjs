// The page's side of the contract with the backend, read from the TypeScript of the IPC
// client, the plugin client, the record types with their event table, and the tests' two
// call tables; and the check of it against the backend's side (the JSON printed by the
// command_table fixture program): the same commands with the same argument keys and answer
// types, the same records with the same fields of the same JSON types, the same events with
// the same payloads, and plugin calls that the backend answers or the permission set grants.
import { readFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import ts from "typescript";

const ui = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
export const pageFiles = {
  client: "src/ipc/IpcClient.ts",
  plugins: "src/ipc/PluginClient.ts",
  types: "src/ipc/types.ts",
  ipcTable: "tests/shared/ipcTable.ts",
  pluginTable: "tests/shared/pluginTable.ts",
};

// Backend commands the page never calls.
const backendOnly = new Set(["clear_user_session"]);
// Records of types.ts that never cross the bridge, and the event table itself.
const pageOnly = new Set(["Snippet", "BridgeEvents"]);
// Plugin calls the page makes that the window refuses or no plugin takes, on purpose.
const refusedPluginCalls = new Map([
  ["plugin:updater|check", "the permission set grants none of the update plugin's commands"],
  ["plugin:updater|download_and_install", "the permission set grants none of the update plugin's commands"],
  ["plugin:biometric|authenticate", "the mobile biometric plugin: a desktop web view never calls it"],
]);

function withoutAssertions(node) {
  while (ts.isAsExpression(node) || ts.isSatisfiesExpression(node) || ts.isParenthesizedExpression(node)) {
    node = node.expression;
  }
  return node;
}

function propertyName(name) {
  return ts.isIdentifier(name) || ts.isStringLiteral(name) ? name.text : undefined;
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

// The keys of an object literal.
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

// Reads the page's side from its files; `texts` may stand in for some of them (file key -> text).
export function readPage(texts = {}) {
  const parse = (key) => {
    const file = path.join(ui, pageFiles[key]);
    return ts.createSourceFile(file, texts[key] ?? readFileSync(file, "utf8"), ts.ScriptTarget.Latest, true);
  };

  const aliases = new Map();
  const interfaces = new Map();
  for (const statement of parse("types").statements) {
    if (ts.isTypeAliasDeclaration(statement)) aliases.set(statement.name.text, statement.type);
    if (ts.isInterfaceDeclaration(statement)) interfaces.set(statement.name.text, statement);
  }

  // A TypeScript type as the JSON type it admits, spelt as the backend spells it: "string",
  // "number", "boolean", "null", "object", a record's name, "T[]", or a union "string | null"
  // (string literals count as "string"; null comes last).
  const jsonType = (node, where) => {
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
      // Bytes cross as the array of their values and reach the page as a typed array.
      if (name === "Uint8Array") return "number[]";
      if (name === "Record") return "object";
      if (aliases.has(name)) return jsonType(aliases.get(name), where);
      if (interfaces.has(name)) return name;
    }
    throw new Error(`${where}: a type that is not a JSON type of the page's records: ${node.getText()}`);
  };

  // The members of an interface of types.ts: name -> JSON type (an optional `?` key is the
  // same field: the backend reads a missing key as null).
  const members = (record) => {
    const fields = new Map();
    for (const member of interfaces.get(record).members) {
      if (!ts.isPropertySignature(member) || !member.type) continue;
      const name = propertyName(member.name);
      fields.set(name, jsonType(member.type, `${record}.${name}`));
    }
    return fields;
  };

  // Method -> { command, keys, answer }, from each method's invoke("command", { keys }) call.
  // `answerOf` turns the answer's type into its JSON type.
  const readClient = (key, name, answerOf) => {
    const object = withoutAssertions(exportedConst(parse(key), name));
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
        throw new Error(`${name}.${method}: no invoke("command", ...) call`);
      }
      const answer = call.typeArguments?.[0];
      methods.set(method, {
        command: call.arguments[0].text,
        keys: objectKeys(call.arguments[1], `${name}.${method}`),
        answer: answer ? answerOf(answer, `${name}.${method}`) : undefined,
      });
    }
    return methods;
  };

  // Rows of a tests' call table: [method, arguments, command, argument object].
  const readTable = (key, name) => {
    const array = withoutAssertions(exportedConst(parse(key), name));
    return array.elements.map((row) => {
      const [method, , command, args] = row.elements;
      return { method: method.text, command: command.text, keys: objectKeys(args, `${name} row ${method.text}`) };
    });
  };

  // The shell plugins answer shapes of their own, declared beside PluginClient.
  const pluginAnswer = (node, where) => {
    try {
      return jsonType(node, where);
    } catch {
      return node.getText();
    }
  };

  return {
    client: readClient("client", "IpcClient", jsonType),
    plugins: readClient("plugins", "PluginClient", pluginAnswer),
    records: new Map([...interfaces.keys()].filter((r) => !pageOnly.has(r)).map((r) => [r, members(r)])),
    events: interfaces.has("BridgeEvents") ? members("BridgeEvents") : new Map(),
    ipcTable: readTable("ipcTable", "ipcTable"),
    pluginTable: readTable("pluginTable", "pluginTable"),
  };
}

const sameKeys = (a, b) => a.length === b.length && [...a].sort().every((k, i) => k === [...b].sort()[i]);
const shown = (keys) => `{${keys.join(", ")}}`;
// The record names a JSON type refers to ("Host[] | null" -> ["Host"]).
const recordNames = (type) =>
  type
    .split(" | ")
    .map((t) => t.replace(/(\[\])+$/, ""))
    .filter((t) => !["string", "number", "boolean", "null", "object"].includes(t));

// Every item of the contract as [label, fault or null]. `backend` is the fixture's JSON.
export function check(backend, page) {
  const results = [];
  const backendCommands = new Map(backend.commands.map((c) => [c.name, c]));
  const backendRecords = new Map(backend.records.map((r) => [r.name, r]));

  // The program's own commands against IpcClient and the IPC table.
  const byCommand = new Map([...page.client].map(([method, c]) => [c.command, { method, ...c }]));
  for (const [method, c] of page.client) {
    if ([...page.client.values()].filter((o) => o.command === c.command).length > 1) {
      results.push([c.command, `more than one IpcClient method calls it (${method})`]);
    }
  }
  for (const [command, { args, answer }] of backendCommands) {
    const p = byCommand.get(command);
    if (backendOnly.has(command)) {
      results.push([command, p ? `IpcClient.${p.method} calls a command listed as backend-only` : null]);
    } else if (!p) {
      results.push([command, "the backend has it; IpcClient has no method for it"]);
    } else if (!sameKeys(p.keys, args)) {
      results.push([command, `the backend reads ${shown(args)}; IpcClient.${p.method} sends ${shown(p.keys)}`]);
    } else if (p.answer !== answer) {
      results.push([command, `the backend answers ${answer}; IpcClient.${p.method} expects ${p.answer ?? "no type"}`]);
    } else {
      results.push([command, null]);
    }
  }
  for (const [command, p] of byCommand) {
    if (!backendCommands.has(command))
      results.push([command, `IpcClient.${p.method} calls it; the backend has no such command`]);
  }
  for (const command of backendOnly) {
    if (!backendCommands.has(command))
      results.push([command, "listed as backend-only; the backend has no such command"]);
  }
  const checkTable = (rows, client, clientName, tableName, keysOf) => {
    for (const row of rows) {
      const m = client.get(row.method);
      let fault = null;
      if (!m) fault = `the ${tableName} names a method ${clientName} lacks: ${row.method}`;
      else if (m.command !== row.command)
        fault = `the ${tableName} has ${row.method} call it; ${clientName} calls ${m.command}`;
      else if (!sameKeys(row.keys, keysOf(row.command, m)))
        fault = `${clientName} sends ${shown(keysOf(row.command, m))}; the ${tableName} sends ${shown(row.keys)}`;
      if (fault) results.push([row.command, fault]);
    }
    const tabled = new Set(rows.map((r) => r.method));
    for (const method of client.keys()) {
      if (!tabled.has(method))
        results.push([client.get(method).command, `the ${tableName} has no row for ${clientName}.${method}`]);
    }
  };
  checkTable(
    page.ipcTable,
    page.client,
    "IpcClient",
    "IPC table",
    (command, m) => backendCommands.get(command)?.args ?? m.keys,
  );

  // Plugin calls: those of the authentication plugin against its commands, every other one
  // against the permission set.
  const backendPlugins = new Map(backend.pluginCommands.map((c) => [c.name, c]));
  const granted = new Set(backend.granted);
  const byPluginCommand = new Map([...page.plugins].map(([method, c]) => [c.command, { method, ...c }]));
  for (const [command, { args, answer }] of backendPlugins) {
    const p = byPluginCommand.get(command);
    if (!p) results.push([command, "the backend has it; PluginClient has no method for it"]);
    else if (!sameKeys(p.keys, args))
      results.push([command, `the backend reads ${shown(args)}; PluginClient.${p.method} sends ${shown(p.keys)}`]);
    else if (p.answer !== answer)
      results.push([
        command,
        `the backend answers ${answer}; PluginClient.${p.method} expects ${p.answer ?? "no type"}`,
      ]);
    else if (!granted.has(command)) results.push([command, "the permission set does not grant it"]);
    else results.push([command, null]);
  }
  for (const [command, p] of byPluginCommand) {
    if (backendPlugins.has(command)) continue;
    const refused = refusedPluginCalls.get(command);
    if (granted.has(command)) results.push([command, refused ? `granted, but listed as refused (${refused})` : null]);
    else if (!refused)
      results.push([command, `PluginClient.${p.method} calls it; the permission set does not grant it`]);
    else results.push([command, null]);
  }
  checkTable(page.pluginTable, page.plugins, "PluginClient", "plugin table", (_command, m) => m.keys);

  // Every record of the backend against its interface in types.ts, field by field.
  for (const record of backend.records) {
    const label = `record ${record.name}`;
    const fields = page.records.get(record.name);
    if (!fields) {
      results.push([label, "the backend has it; types.ts has no interface of that name"]);
      continue;
    }
    const faults = [];
    for (const field of record.fields) {
      const type = fields.get(field.name);
      if (type === undefined) faults.push(`field ${field.name}: the backend has it (${field.type}); types.ts lacks it`);
      else if (type !== field.type)
        faults.push(`field ${field.name}: the backend's type is ${field.type}; types.ts says ${type}`);
    }
    const known = new Set(record.fields.map((f) => f.name));
    for (const [name, type] of fields) {
      if (!known.has(name)) faults.push(`field ${name}: types.ts has it (${type}); the backend lacks it`);
    }
    if (faults.length === 0) results.push([label, null]);
    for (const fault of faults) results.push([label, fault]);
  }
  for (const name of page.records.keys()) {
    if (!backendRecords.has(name)) results.push([`record ${name}`, "types.ts has it; the backend has no such record"]);
  }

  // Every event of the backend's table against the page's.
  for (const event of backend.events) {
    const label = `event ${event.name}`;
    const payload = page.events.get(event.name);
    if (payload === undefined) results.push([label, "the backend has it; BridgeEvents of types.ts lacks it"]);
    else if (payload !== event.payload)
      results.push([label, `the backend's payload is ${event.payload}; BridgeEvents says ${payload}`]);
    else results.push([label, null]);
  }
  const backendEvents = new Set(backend.events.map((e) => e.name));
  for (const name of page.events.keys()) {
    if (!backendEvents.has(name))
      results.push([`event ${name}`, "BridgeEvents of types.ts has it; the backend has no such event"]);
  }

  // Every record that an answer, a field or an event names is one the backend declares.
  const named = [
    ...backend.commands.map((c) => [`${c.name} answers`, c.answer]),
    ...backend.pluginCommands.map((c) => [`${c.name} answers`, c.answer]),
    ...backend.records.flatMap((r) => r.fields.map((f) => [`${r.name}.${f.name}`, f.type])),
    ...backend.events.map((e) => [`event ${e.name} carries`, e.payload]),
  ];
  for (const [where, type] of named) {
    for (const name of recordNames(type)) {
      if (!backendRecords.has(name)) results.push([where, `${name}, a record the backend does not declare`]);
    }
  }
  return results;
}
