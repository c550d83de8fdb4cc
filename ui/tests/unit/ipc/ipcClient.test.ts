import { afterEach, describe, expect, it } from "vitest";
import { IpcClient } from "../../../src/ipc/IpcClient";
import { PluginClient } from "../../../src/ipc/PluginClient";
import { NO_BRIDGE } from "../../../src/ipc/bridge";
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
