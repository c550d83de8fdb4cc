// Installed before the UI store module creates its instance.
import "../../support/mediaQuery";
import { describe, expect, it, vi } from "vitest";
import { Drawer } from "../../../../src/components/Drawer/Drawer";
import { MOVE_HOST_HINT } from "../../../../src/components/Forms/HostForm";
import {
  emptyDraft,
  fieldsOfHost,
  groupOptions,
  hostInputOf,
  keyOptions,
  type HostDraft,
} from "../../../../src/components/Forms/hostDraft";
import { useHostStore } from "../../../../src/stores/hostStore";
import { type DrawerMode, useUIStore } from "../../../../src/stores/uiStore";
import { group, host, key } from "../../../shared/records.mjs";
import { byPlaceholder, byText, callsOf, click, run, shows, type, useLibraryScreen } from "../../support/libraryScreen";

const screen = useLibraryScreen();

interface NodeProcessLike {
  on: (event: string, fn: (e: unknown) => void) => void;
  off: (event: string, fn: (e: unknown) => void) => void;
}
const T = "2024-05-01T10:00:00.000Z";
const ui = () => useUIStore.getState();
const submitButton = () => document.querySelector<HTMLButtonElement>('button[type="submit"]')!;

async function openDrawer(mode: string, data?: Record<string, unknown>) {
  screen.lib.groups = [
    group("g1", T, { name: "production" }),
    group("g2", T, { name: "deep1", parent_id: "g1" }),
    group("g3", T, { name: "deep2", parent_id: "g2" }),
    group("g4", T, { name: "staging" }),
  ];
  screen.lib.hosts = [
    host("h1", T, { group_id: "g3", name: "deep", key_id: "k1", auth_type: "key" }),
    host("h2", T, { group_id: "g1", name: "file", key_path: "~/.ssh/x", auth_type: "key" }),
    host("h3", T, { group_id: "g1", name: "pw" }),
  ];
  screen.lib.keys = [key("k1", T, { name: "deploy", username: "ubuntu" })];
  await useHostStore.getState().loadTree();
  await screen.mount(Drawer);
  await run(() => ui().openDrawer(mode as DrawerMode, data as never));
}

const lastData = () => callsOf(screen.lib, "create_host").concat(callsOf(screen.lib, "update_host")).pop()!.data;

describe("option lists", () => {
  it("groups depth first at every depth; keys named with their user", async () => {
    await openDrawer("add-host");
    expect(groupOptions(useHostStore.getState().tree).map((o) => [o.name, o.depth])).toEqual([
      ["production", 0],
      ["deep1", 1],
      ["deep2", 2],
      ["staging", 0],
    ]);
    expect(
      keyOptions([key("a", T, { name: "x", username: "u" }), key("b", T, { name: "y" })]).map((o) => o.name),
    ).toEqual(["x (u)", "y"]);
  });
});

describe("host draft", () => {
  const both = { keyId: "k1", keyPath: " ~/.ssh/x " };
  it.each<[string, Partial<HostDraft>, string | null, string | null]>([
    ["a vault key", { authType: "key", keyStorageMode: "vault", ...both }, "k1", null],
    ["a key file, trimmed", { authType: "key", keyStorageMode: "path", ...both }, null, "~/.ssh/x"],
    ["a blank key file", { authType: "key", keyStorageMode: "path", keyPath: "  " }, null, null],
    ["no vault key chosen", { authType: "key", keyStorageMode: "vault", keyId: "" }, null, null],
    ["a password leaves both out", { authType: "password", ...both }, null, null],
    ["the agent leaves both out", { authType: "agent", ...both }, null, null],
  ])("%s: the saved record's key source", (_, draft, keyId, keyPath) => {
    const input = hostInputOf({ ...emptyDraft("g1"), name: " web ", ...draft });
    expect(input).toMatchObject({ key_id: keyId, key_path: keyPath, name: "web", group_id: "g1" });
  });

  it.each<[string, Partial<Parameters<typeof host>[2]>, Partial<HostDraft>]>([
    ["a vault key", { key_id: "k2", key_path: "~/.ssh/x" }, { keyStorageMode: "vault", keyId: "k2" }],
    ["a key file", { key_id: null, key_path: "~/.ssh/x" }, { keyStorageMode: "path", keyId: "kept" }],
    ["neither", { key_id: null, key_path: null }, { keyStorageMode: "vault", keyId: "kept", keyPath: "" }],
  ])("a saved host with %s fills the key choice", (_, saved, expected) => {
    const draft = { ...emptyDraft(), keyId: "kept", password: "typed", ...fieldsOfHost(host("h", T, saved)) };
    expect(draft).toMatchObject({ ...expected, password: "typed" });
  });
});

describe("drawer", () => {
  it("titles by mode; a click beside the panel closes it, inside does not", async () => {
    await openDrawer("add-group");
    expect(byText("New Group", "h2")).toBeTruthy();
    await click(document.querySelector(".drawer-panel")!);
    expect(ui().drawerMode).toBe("add-group");
    await click(document.querySelector(".drawer-layer")!);
    expect(ui().drawerMode).toBeNull();
    expect(document.querySelector(".drawer-layer")).toBeNull();
  });

  it("reopening drops unsaved input", async () => {
    await openDrawer("add-group");
    await type(byPlaceholder("Production"), "temp");
    await run(() => ui().closeDrawer());
    await run(() => ui().openDrawer("add-group"));
    expect(byPlaceholder("Production").value).toBe("");
  });
});

describe("host form", () => {
  it("Add Host starts with no group and the submit disabled; a full form creates and stores the password", async () => {
    await openDrawer("add-host");
    expect(submitButton().disabled).toBe(true);
    await type(byPlaceholder("Primary App Server"), " web ");
    await type(byPlaceholder("192.168.1.100"), "10.0.0.1");
    await type(byPlaceholder("root"), "admin");
    expect(submitButton().disabled).toBe(true);
    await click(byText("Choose a group for this host...", "span"));
    await type(byPlaceholder("Search groups..."), "PROD");
    expect(shows("staging", "span")).toBe(false);
    await click(byText("production", "button"));
    await type(byPlaceholder("Stored in OS keychain"), "s3cret");
    await click(submitButton());
    expect(lastData()).toMatchObject({ group_id: "g1", name: "web", port: 22, key_id: null, key_path: null });
    expect(callsOf(screen.lib, "store_credential")).toEqual([{ hostId: "h4", credential: "s3cret" }]);
    expect(ui().drawerMode).toBeNull();
  });

  it("Enter in the group search picks the highlighted group and submits nothing; arrows move the highlight", async () => {
    await openDrawer("add-host");
    const press = async (key: string) => {
      const event = new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true });
      await run(() => byPlaceholder("Search groups...").dispatchEvent(event));
      return event.defaultPrevented;
    };
    await click(byText("Choose a group for this host...", "span"));
    await type(byPlaceholder("Search groups..."), "deep");
    expect(await press("Enter")).toBe(true);
    expect(shows("deep1", "span")).toBe(true);
    await click(byText("deep1", "span"));
    await type(byPlaceholder("Search groups..."), "deep");
    await press("ArrowDown");
    expect(await press("Enter")).toBe(true);
    expect(shows("deep2", "span")).toBe(true);
    expect(callsOf(screen.lib, "create_host")).toEqual([]);
    expect(ui().drawerMode).toBe("add-host");
  });

  it.each([
    ["add-host", undefined, "Add Host", "create_host"],
    ["edit-host", { hostId: "h3" }, "Save Changes", "update_host"],
    ["add-group", undefined, "Create Group", "create_group"],
  ])("repeated clicks on the submit of %s while it saves make one call", async (mode, data, label, cmd) => {
    await openDrawer(mode, data);
    if (mode === "add-host") {
      await type(byPlaceholder("Primary App Server"), "web");
      await type(byPlaceholder("192.168.1.100"), "10.0.0.1");
      await type(byPlaceholder("root"), "admin");
      await click(byText("Choose a group for this host...", "span"));
      await click(byText("production", "button"));
    }
    if (mode === "add-group") await type(byPlaceholder("Production"), "web");
    await run(() => {
      for (let i = 0; i < 3; i++) byText(label, "button").click();
    });
    expect(callsOf(screen.lib, cmd)).toHaveLength(1);
  });

  it("a search with no match shows No groups found", async () => {
    await openDrawer("add-host");
    await click(byText("Choose a group for this host...", "span"));
    await type(byPlaceholder("Search groups..."), "zzz");
    expect(shows("No groups found", "div")).toBe(true);
  });

  it("a host three levels deep opens in vault mode with its key; its group is shown, not offered", async () => {
    await openDrawer("edit-host", { hostId: "h1" });
    expect(byPlaceholder("Primary App Server").value).toBe("deep");
    expect(shows("deploy (ubuntu)", "span")).toBe(true);
    const group = document.querySelector<HTMLElement>('[data-testid="host-group"]')!;
    expect(group.textContent).toBe("deep2");
    expect(shows(MOVE_HOST_HINT, "span")).toBe(true);
    await click(group);
    expect(document.querySelector('input[placeholder="Search groups..."]')).toBeNull();
    await click(byText("Save Changes", "button"));
    expect(callsOf(screen.lib, "update_host")[0].id).toBe("h1");
    expect(screen.lib.hosts.find((h) => h.id === "h1")!.group_id).toBe("g3");
    expect(lastData()).toMatchObject({ key_id: "k1", key_path: null, auth_type: "key" });
  });

  it("a host with only a key path opens in path mode; vault mode then sends no path", async () => {
    await openDrawer("edit-host", { hostId: "h2" });
    expect(byPlaceholder("~/.ssh/id_ed25519").value).toBe("~/.ssh/x");
    await click(byText("Vault Key (Secure)", "button"));
    await click(byText("Save Changes", "button"));
    expect(lastData()).toMatchObject({ key_id: null, key_path: null });
  });

  it("Agent sends neither key", async () => {
    await openDrawer("edit-host", { hostId: "h2" });
    await click(byText("Agent", "button"));
    await click(byText("Save Changes", "button"));
    expect(lastData()).toMatchObject({ key_id: null, key_path: null, auth_type: "agent" });
  });

  it.each([
    ["", 0],
    ["0", 0],
    ["1", 1],
    ["65535", 65535],
    ["65536", 65536],
    ["-22", -22],
    ["2.5", 2.5],
  ])("a port typed as %j is sent as %d, for the backend to decide", async (port, sentPort) => {
    await openDrawer("edit-host", { hostId: "h2" });
    await type(document.querySelector<HTMLInputElement>('input[type="number"]')!, port);
    expect(document.querySelector('form.drawer-form [role="alert"]')).toBeNull();
    expect((byText("Save Changes", "button") as HTMLButtonElement).disabled).toBe(false);
    await click(byText("Save Changes", "button"));
    expect(lastData()).toMatchObject({ port: sentPort });
  });

  it("an empty password stores nothing", async () => {
    await openDrawer("edit-host", { hostId: "h3" });
    await click(byText("Save Changes", "button"));
    expect(callsOf(screen.lib, "store_credential")).toEqual([]);
    expect(ui().drawerMode).toBeNull();
  });

  const alert = () => document.querySelector('form.drawer-form [role="alert"]')?.textContent ?? null;
  const REFUSED = "Couldn't access platform secure storage: the default collection is locked";

  // A new host's fields, for the form that adds one.
  async function fillNewHost() {
    await click(byText("Choose a group for this host...", "span"));
    await click(byText("staging", "button"));
    await type(byPlaceholder("Primary App Server"), "new");
    await type(byPlaceholder("192.168.1.100"), "10.0.0.9");
    await type(byPlaceholder("root"), "me");
  }
  const lastHostId = () => screen.lib.hosts[screen.lib.hosts.length - 1].id;

  it.each<[string, Record<string, string> | undefined, string, string]>([
    ["edit-host", { hostId: "h3" }, "Save Changes", "h3"],
    ["add-host", undefined, "Add Host", "h4"],
  ])(
    "%s: a refused password keeps the host, says why and stays open; a retry stores it on that host",
    async (mode, data, submit, hostId) => {
      await openDrawer(mode, data);
      if (mode === "add-host") await fillNewHost();
      screen.lib.failing.set("store_credential", REFUSED);
      await type(byPlaceholder("Stored in OS keychain"), "pw");
      await click(byText(submit, "button"));
      expect(alert()).toBe(`The host was saved, but its password could not be stored: ${REFUSED}`);
      expect(ui().drawerMode).toBe(mode);
      expect(lastHostId()).toBe(hostId);
      expect(byPlaceholder("Stored in OS keychain").value).toBe("pw");

      screen.lib.failing.delete("store_credential");
      await click(byText("Save Changes", "button"));
      expect(callsOf(screen.lib, "create_host")).toHaveLength(mode === "add-host" ? 1 : 0);
      expect(lastHostId()).toBe(hostId);
      expect(callsOf(screen.lib, "store_credential").pop()).toEqual({ hostId, credential: "pw" });
      expect(ui().drawerMode).toBeNull();
    },
  );

  it("choosing a vault key fills an empty username only", async () => {
    await openDrawer("add-host");
    await click(byText("Key", "button"));
    await click(byText("Choose a key...", "span"));
    await click(byText("deploy (ubuntu)", "button"));
    expect(byPlaceholder("root").value).toBe("ubuntu");
    await type(byPlaceholder("root"), "me");
    await click(byText("deploy (ubuntu)", "span"));
    await click(byText("deploy (ubuntu)", "button"));
    expect(byPlaceholder("root").value).toBe("me");
  });

  it("an empty vault offers the import link, which opens the key vault", async () => {
    await openDrawer("add-host");
    screen.lib.keys = [];
    await run(() => ui().openDrawer("add-host", { groupId: "g1" }));
    await click(byText("Key", "button"));
    expect(shows("Your key vault is currently empty.", "span")).toBe(true);
    await click(byText("Import your first key", "button"));
    expect(ui().drawerMode).toBe("keys");
  });

  it("the form follows the tree after a sync, leaving the password alone", async () => {
    await openDrawer("edit-host", { hostId: "h3" });
    await type(byPlaceholder("Stored in OS keychain"), "typed");
    screen.lib.hosts = screen.lib.hosts.map((h) => (h.id === "h3" ? { ...h, name: "renamed" } : h));
    await run(() => useHostStore.getState().loadTree());
    expect(byPlaceholder("Primary App Server").value).toBe("renamed");
    expect(byPlaceholder("Stored in OS keychain").value).toBe("typed");
  });

  it("a failing save keeps the form open", async () => {
    await openDrawer("edit-host", { hostId: "h3" });
    screen.lib.failing.set("update_host", "Invalid port");
    const rejections: unknown[] = [];
    const onRejection = (e: unknown) => rejections.push(e);
    const { process } = globalThis as unknown as { process: NodeProcessLike };
    process.on("unhandledRejection", onRejection);
    await click(byText("Save Changes", "button"));
    await vi.waitFor(() => expect(rejections).toEqual(["Invalid port"]));
    process.off("unhandledRejection", onRejection);
    expect(ui().drawerMode).toBe("edit-host");
    expect(rejections).toEqual(["Invalid port"]);
  });
});

describe("group form", () => {
  it("only spaces do nothing; a name creates a top-level group", async () => {
    await openDrawer("add-group");
    await type(byPlaceholder("Production"), "   ");
    await click(byText("Create Group", "button"));
    expect(callsOf(screen.lib, "create_group")).toEqual([]);
    await type(byPlaceholder("Production"), " web ");
    await click(byText("Create Group", "button"));
    expect(callsOf(screen.lib, "create_group")).toEqual([{ name: "web", parentId: null }]);
    expect(ui().drawerMode).toBeNull();
  });

  it("rename fills the name of a nested group and saves it", async () => {
    await openDrawer("edit-group", { groupId: "g3" });
    expect(byPlaceholder("Production").value).toBe("deep2");
    await type(byPlaceholder("Production"), "deeper");
    await click(byText("Save Changes", "button"));
    expect(callsOf(screen.lib, "update_group")).toEqual([{ id: "g3", name: "deeper" }]);
  });
});
