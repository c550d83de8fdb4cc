import { afterEach, describe, expect, it } from "vitest";
import { IpcClient } from "../../../src/ipc/IpcClient";
import { PluginClient } from "../../../src/ipc/PluginClient";
import { NO_BRIDGE } from "../../../src/ipc/bridge";
import { sharePathsWithNames } from "../../../src/ipc/listing";
import type { SftpEntry } from "../../../src/ipc/types";
import { FakeBridge } from "../support/fakeBridge";
import { ipcTable } from "../../shared/ipcTable";
import { pluginTable } from "../../shared/pluginTable";

type Row = [string, unknown[], string, Record<string, unknown>];
type Client = Record<string, (...a: unknown[]) => Promise<unknown>>;

// Each client with the table of what its methods must send.
const clients: [string, Client, Row[]][] = [
  ["IpcClient", IpcClient as unknown as Client, ipcTable],
  ["PluginClient", PluginClient as unknown as Client, pluginTable],
];

afterEach(() => {
  delete window.__TARVIX_BRIDGE__;
});

describe.each(clients)("%s", (_name, client, table) => {
  it("has exactly the table's methods, in its order", () => {
    expect(Object.keys(client)).toEqual(table.map(([m]) => m));
  });

  it.each(table)("%s sends its command and argument object", async (method, args, cmd, expected) => {
    const bridge = new FakeBridge().install();
    bridge.answers.set(cmd, () => "answer");
    await expect(client[method](...args)).resolves.toBe("answer");
    expect(bridge.calls).toEqual([{ cmd, args: expected }]);
  });
});

describe("IpcClient", () => {
  it("passes the backend's error text through unchanged", async () => {
    const bridge = new FakeBridge().install();
    bridge.answers.set("get_groups_tree", () => {
      throw "Database not initialized. Please log in.";
    });
    await expect(IpcClient.getGroupsTree()).rejects.toBe("Database not initialized. Please log in.");
  });

  it("rejects every call outside the desktop shell", async () => {
    await expect(IpcClient.getSshKeys()).rejects.toThrow(NO_BRIDGE);
  });
});

describe("a listing's paths, made to share their names", () => {
  const listed = (name: string, path: string): SftpEntry => ({ name, path, is_dir: false, size: 0, modified: null });

  // Each folder with the paths the backend gives its entries, and a path that is not the folder's
  // prefix and the name, which must come through as it is.
  it.each([
    ["/", ["/a", "/bb", "/home/a"]],
    ["/home", ["/home/a", "/home/bb", "/homea"]],
    ["/home/", ["/home//a", "/home//bb", "/home/a"]],
    ["", ["/a", "/bb", "a"]],
    [".", ["./a", "./bb", "../a"]],
  ])("in %j read as they came", (folder, paths) => {
    const entries = paths.map((path, i) => listed(["a", "bb", "a"][i], path));
    sharePathsWithNames(entries, folder);
    expect(entries.map((e) => e.path)).toEqual(paths);
  });
});
