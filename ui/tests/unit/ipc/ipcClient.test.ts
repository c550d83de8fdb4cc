import { afterEach, describe, expect, it } from "vitest";
import { IpcClient } from "../../../src/ipc/IpcClient";
import { NO_BRIDGE } from "../../../src/ipc/bridge";
import { FakeBridge } from "../support/fakeBridge";
import { ipcTable as table } from "../../shared/ipcTable";

describe("IpcClient", () => {
  afterEach(() => {
    delete window.__TARVIX_BRIDGE__;
  });

  it("has exactly the table's methods, in its order", () => {
    expect(Object.keys(IpcClient)).toEqual(table.map(([m]) => m));
  });

  it.each(table)("%s sends its command and argument object", async (method, args, cmd, expected) => {
    const bridge = new FakeBridge().install();
    bridge.answers.set(cmd, () => "answer");
    const fn = IpcClient[method] as (...a: unknown[]) => Promise<unknown>;
    await expect(fn(...args)).resolves.toBe("answer");
    expect(bridge.calls).toEqual([{ cmd, args: expected }]);
  });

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
