// Installed before the UI store module creates its instance.
import "../../support/mediaQuery";
import { describe, expect, it, vi } from "vitest";
import { KeyVault } from "../../../../src/components/Keys/KeyVault";
import { useDialogStore } from "../../../../src/stores/dialogStore";
import { useHostStore } from "../../../../src/stores/hostStore";
import { answerQuestions } from "../../support/confirmations";
import { key } from "../../../shared/records.mjs";
import {
  byPlaceholder,
  byText,
  byTitle,
  callsOf,
  click,
  run,
  settle,
  shows,
  type,
  useLibraryScreen,
} from "../../support/libraryScreen";

const screen = useLibraryScreen();
const T = "2024-05-01T10:00:00.000Z";
const SYNC_KEY = btoa("k".repeat(32));

async function mountVault() {
  screen.lib.keys = [key("k1", T, { name: "prod" }), key("k2", T, { name: "deploy", username: "ubuntu" })];
  await screen.mount(KeyVault);
}

const content = () => document.querySelector<HTMLTextAreaElement>("textarea")!;
const cards = () => [...document.querySelectorAll<HTMLElement>("[data-key-id]")].map((c) => c.dataset.keyId);
const sent = () => callsOf(screen.lib, "update_ssh_key").concat(callsOf(screen.lib, "create_ssh_key")).pop()!.data;

describe("key vault list", () => {
  it("search by name or default user; none shows No Keys Found", async () => {
    await mountVault();
    expect(cards()).toEqual(["k2", "k1"]);
    await type(byPlaceholder("Search keys..."), "UBUNTU");
    expect(cards()).toEqual(["k2"]);
    expect(shows("default user: ubuntu", "div")).toBe(true);
    await type(byPlaceholder("Search keys..."), "none");
    expect(shows("No Keys Found", "h4")).toBe(true);
  });

  it("delete asks first; cancelling changes nothing, a failure is shown", async () => {
    await mountVault();
    const answering = answerQuestions(false);
    const del = () => click(document.querySelector('[data-key-id="k1"] [title="Delete key"]')!);
    await del();
    expect(answering.asked).toEqual([
      'Are you sure you want to delete "prod"? Hosts using this key will have no key and cannot connect until you choose another key in Edit Host.',
    ]);
    expect(callsOf(screen.lib, "delete_ssh_key")).toEqual([]);
    answering.answer = true;
    screen.lib.failing.set("delete_ssh_key", "SSH key not found");
    await del();
    expect(useDialogStore.getState().notice).toBe("Failed to delete key: SSH key not found");
    expect(cards()).toContain("k1");
    screen.lib.failing.clear();
    await del();
    answering.stop();
    expect(cards()).toEqual(["k2"]);
  });

  it("a failed load shows the store's error", async () => {
    screen.lib.failing.set("get_ssh_keys", "Database not initialized. Please log in.");
    await mountVault();
    expect(shows("Database not initialized. Please log in.", "div")).toBe(true);
  });

  it("the sync key button shows whether a key exists", async () => {
    screen.lib.syncKey = SYNC_KEY;
    await mountVault();
    expect(byTitle("E2EE Cloud Sync Active")).toBeTruthy();
  });
});

describe("key form", () => {
  it.each([
    ["untouched mask sends an empty key", "********", "", ""],
    ["new text is sent trimmed", "  NEWKEY \n", "NEWKEY", ""],
    ["a passphrase of spaces is null", "********", "", "   "],
  ])("edit: %s", async (_n, text, privateKey, passphrase) => {
    await mountVault();
    await click(document.querySelector('[data-key-id="k2"] [title="Edit key metadata"]')!);
    expect(content().value).toBe("********");
    expect(shows("Leave as-is to keep the existing private key.", "span")).toBe(true);
    await type(content(), text);
    await type(document.querySelector<HTMLInputElement>('input[type="password"]')!, passphrase);
    await click(byText("Update Identity", "button"));
    expect(sent()).toEqual({ name: "deploy", username: "ubuntu", private_key: privateKey, passphrase: null });
    expect(shows("Search keys...", "input")).toBe(false);
    expect(document.querySelector("textarea")).toBeNull();
  });

  it.each([
    ["import", null, "", "Only if the key is encrypted"],
    ["edit keeping the stored key", "k1", "********", "Leave blank to keep current"],
    ["edit with a new key text", "k1", "NEWKEY", "Leave blank if the new key has none"],
  ])("passphrase hint on %s", async (_n, keyId, text, hint) => {
    await mountVault();
    const opener = keyId ? `[data-key-id="${keyId}"] [title="Edit key metadata"]` : null;
    await click(opener ? document.querySelector(opener)! : byText("Import", "button"));
    await type(content(), text);
    expect(document.querySelector<HTMLInputElement>('input[type="password"]')!.placeholder).toBe(hint);
  });

  it.each([
    ["", "x", "Key name is required."],
    ["label", "   ", "Private key content is required."],
  ])("import %j / %j shows %s and sends nothing", async (label, text, message) => {
    await mountVault();
    await click(byText("Import", "button"));
    await type(byPlaceholder("e.g. My Production Key"), label);
    await type(content(), text);
    await click(byText("Import to Vault", "button"));
    expect(shows(message, "div")).toBe(true);
    expect(callsOf(screen.lib, "create_ssh_key")).toEqual([]);
  });

  it("import sends the trimmed fields; a failure keeps the input and shows its text", async () => {
    await mountVault();
    await click(byText("Import", "button"));
    await type(byPlaceholder("e.g. My Production Key"), " new ");
    await type(content(), "KEY");
    screen.lib.failing.set("create_ssh_key", "Invalid private key");
    await click(byText("Import to Vault", "button"));
    expect(shows("Invalid private key", "div")).toBe(true);
    expect(content().value).toBe("KEY");
    screen.lib.failing.clear();
    await click(byText("Import to Vault", "button"));
    expect(sent()).toEqual({ name: "new", username: null, private_key: "KEY", passphrase: null });
    expect(cards()[0]).toBe("k3");
  });

  it("clearing the mask shows the content message", async () => {
    await mountVault();
    await click(document.querySelector('[data-key-id="k1"] [title="Edit key metadata"]')!);
    await type(content(), "");
    await click(byText("Update Identity", "button"));
    expect(shows("Private key content is required.", "div")).toBe(true);
  });
});

describe("sync key dialog", () => {
  const openDialog = () => click(byTitle("Setup E2EE Cloud Sync"));

  it("a stored key shows at once; Copy reads Copied for two seconds", async () => {
    await mountVault();
    screen.lib.syncKey = SYNC_KEY;
    const writeText = vi.fn(async () => undefined);
    Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
    await openDialog();
    expect(document.querySelector<HTMLInputElement>(".modal input")!.value).toBe(SYNC_KEY);
    vi.useFakeTimers();
    await click(byText("Copy", "button"));
    expect(writeText).toHaveBeenCalledWith(SYNC_KEY);
    expect(shows("Copied", "button")).toBe(true);
    await run(() => vi.advanceTimersByTime(2000));
    expect(shows("Copy", "button")).toBe(true);
  });

  it("a refused clipboard write does not claim Copied", async () => {
    await mountVault();
    screen.lib.syncKey = SYNC_KEY;
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const writeText = vi.fn(async () => {
      throw new Error("NotAllowedError");
    });
    Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
    await openDialog();
    await click(byText("Copy", "button"));
    expect(writeText).toHaveBeenCalledWith(SYNC_KEY);
    expect(shows("Copied", "button")).toBe(false);
    expect(shows("Copy", "button")).toBe(true);
  });

  it("an entered key the backend refuses shows the fixed message; empty shows its own", async () => {
    await mountVault();
    await openDialog();
    await click(byText("Save", "button"));
    expect(shows("Sync key cannot be empty.", "div")).toBe(true);
    screen.lib.failing.set("set_sync_key", "Invalid sync key: not base64");
    await type(byPlaceholder("Paste your 32-byte recovery key..."), "bad");
    await click(byText("Save", "button"));
    expect(shows("Invalid sync key format. Must be a 32-byte base64 encoded string.", "div")).toBe(true);
    screen.lib.failing.clear();
    await type(byPlaceholder("Paste your 32-byte recovery key..."), ` ${SYNC_KEY} `);
    await click(byText("Save", "button"));
    expect(callsOf(screen.lib, "set_sync_key").pop()).toEqual({ key: SYNC_KEY });
    expect(byTitle("E2EE Cloud Sync Active")).toBeTruthy();
  });

  it("generating as the guest stores the key and starts no sync", async () => {
    await mountVault();
    const push = vi.spyOn(useHostStore.getState(), "pushToCloud");
    await openDialog();
    await click(byText("Generate New Recovery Key", "button"));
    expect(callsOf(screen.lib, "generate_sync_key")).toHaveLength(1);
    expect(shows("E2EE Key Vault Sync is active on this device.", "div")).toBe(true);
    expect(push).not.toHaveBeenCalled();
  });

  it("after a failing read Generate stays disabled until a read succeeds; a failing generate shows its text", async () => {
    await mountVault();
    screen.lib.failing.set("get_sync_key", "boom");
    await openDialog();
    await settle();
    expect(screen.logs).toContain("error: Failed to get sync key: boom");
    const generate = () => byText("Generate New Recovery Key", "button") as HTMLButtonElement;
    expect(generate().disabled).toBe(true);
    await click(generate());
    expect(callsOf(screen.lib, "generate_sync_key")).toEqual([]);
    await click(byTitle("Close"));
    expect(document.querySelector(".modal")).toBeNull();

    screen.lib.failing.delete("get_sync_key");
    screen.lib.failing.set("generate_sync_key", "No random source");
    await openDialog();
    await settle();
    expect(generate().disabled).toBe(false);
    await click(generate());
    expect(shows("No random source", "div")).toBe(true);
  });
});
