import "../../support/mediaQuery";
import { describe, expect, it, vi } from "vitest";
import { Drawer } from "../../../../src/components/Drawer/Drawer";
import { SnippetsPanel } from "../../../../src/components/Snippets/SnippetsPanel";
import type { Snippet } from "../../../../src/ipc/types";
import { useHostStore } from "../../../../src/stores/hostStore";
import { useWorkspaceStore } from "../../../../src/stores/workspaceStore";
import { useSnippetStore } from "../../../../src/stores/snippetStore";
import { useUIStore } from "../../../../src/stores/uiStore";
import {
  allByText,
  byPlaceholder,
  byText,
  byTitle,
  callsOf,
  click,
  run,
  shows,
  type,
  useLibraryScreen,
} from "../../support/libraryScreen";
import { snippet as record } from "../../../shared/records.mjs";

const T = "2024-05-01T10:00:00.000Z";
const snippet = (id: string, name: string, command: string) => record(id, T, { name, command });

const screen = useLibraryScreen();
const cardNames = () => [...document.querySelectorAll(".snippet-name")].map((e) => e.textContent);
const card = (name: string) => byText(name, ".snippet-name").closest("li")!;
const button = (name: string, title: string) =>
  card(name).querySelector<HTMLButtonElement>(`button[title="${title}"]`)!;
const nameField = () => byPlaceholder("e.g. Restart Nginx");
const commandField = () =>
  document.querySelector<HTMLTextAreaElement>('textarea[placeholder="sudo systemctl restart nginx"]')!;
const saveButton = () => byText("Save Snippet", "button") as HTMLButtonElement;

async function mountWith(snippets: Snippet[], activeSessionId: string | null = null) {
  useSnippetStore.setState({ snippets });
  useWorkspaceStore.setState({ activeSessionId });
  screen.lib.bridge.answers.set("send_terminal_input", () => null);
  await screen.mount(SnippetsPanel);
}

const restart = snippet("s1", "Restart Nginx", "sudo systemctl restart nginx");
const list = snippet("s2", "List", "ls -la");
const trail = snippet("s3", "Grep", "grep -r x .");

describe("SnippetsPanel list", () => {
  it("with no snippet at all it invites to save one", async () => {
    await mountWith([]);
    expect(shows("No snippets yet.")).toBe(true);
    expect(shows("Save your frequent commands here.")).toBe(true);
  });

  it.each([
    ["blank", "", ["Restart Nginx", "List", "Grep"]],
    ["only blanks", "  ", ["Restart Nginx", "List", "Grep"]],
    ["NGINX finds a command in lower case", "NGINX", ["Restart Nginx"]],
    ["a trailing blank counts", "ls ", ["List"]],
    ["a name", "grep", ["Grep"]],
  ])("search: %s", async (_n, search, shown) => {
    await mountWith([restart, list, trail]);
    await type(byPlaceholder("Search snippets..."), search);
    expect(cardNames()).toEqual(shown);
  });

  it("a search that matches nothing says so", async () => {
    await mountWith([restart]);
    await type(byPlaceholder("Search snippets..."), "zzz");
    expect(shows("No matches found.")).toBe(true);
    expect(shows("No snippets yet.")).toBe(false);
  });

  it("run types the command and a line feed into the active session; the check shows for 1 second", async () => {
    vi.useFakeTimers();
    await mountWith([list], "sess-1");
    await click(button("List", "Run in active terminal"));
    expect(callsOf(screen.lib, "send_terminal_input")).toEqual([
      { sessionId: "sess-1", data: [108, 115, 32, 45, 108, 97, 10] },
    ]);
    expect(card("List").querySelector('[data-icon="check"]')).not.toBeNull();
    await run(() => vi.advanceTimersByTime(999));
    expect(card("List").querySelector('[data-icon="check"]')).not.toBeNull();
    await run(() => vi.advanceTimersByTime(1));
    expect(card("List").querySelector('[data-icon="check"]')).toBeNull();
  });

  it("without an active session the run button is disabled and says why", async () => {
    await mountWith([list]);
    const runButton = button("List", "No active session");
    expect(runButton.disabled).toBe(true);
    await click(runButton);
    expect(callsOf(screen.lib, "send_terminal_input")).toEqual([]);
  });

  it("copy writes the command to the clipboard; the check shows for 2 seconds; a refused write shows none", async () => {
    const writeText = vi.fn(async (_text: string) => undefined);
    Object.defineProperty(navigator, "clipboard", { configurable: true, value: { writeText } });
    vi.useFakeTimers();
    await mountWith([list, restart]);
    await click(button("List", "Copy to clipboard"));
    expect(writeText).toHaveBeenCalledWith("ls -la");
    await run(() => vi.advanceTimersByTime(1999));
    expect(card("List").querySelector('[data-icon="check"]')).not.toBeNull();
    await run(() => vi.advanceTimersByTime(1));
    expect(card("List").querySelector('[data-icon="check"]')).toBeNull();

    writeText.mockRejectedValueOnce(new DOMException("denied", "NotAllowedError"));
    await click(button("Restart Nginx", "Copy to clipboard"));
    expect(card("Restart Nginx").querySelector('[data-icon="check"]')).toBeNull();
  });

  it("delete removes the snippet at once, keeps its tombstone and pushes 100 ms later", async () => {
    vi.useFakeTimers();
    const push = vi.spyOn(useHostStore.getState(), "pushToCloud");
    await mountWith([restart, list]);
    await click(button("Restart Nginx", "Delete snippet"));
    expect(cardNames()).toEqual(["List"]);
    expect(useSnippetStore.getState().deletedSnippets.map((s) => s.id)).toEqual(["s1"]);
    expect(push).not.toHaveBeenCalled();
    await run(() => vi.advanceTimersByTime(100));
    expect(push).toHaveBeenCalledTimes(1);
  });
});

describe("SnippetsPanel form", () => {
  it.each([
    ["both empty", "", "", true],
    ["only blanks in the name", "   ", "ls", true],
    ["only blanks in the command", "list", " \n ", true],
    ["both given", "list", "ls", false],
  ])("Save Snippet with %s: disabled %s", async (_n, name, command, disabled) => {
    await mountWith([]);
    await click(byText("Create Snippet", "button"));
    expect(document.activeElement).toBe(nameField());
    await type(nameField(), name);
    await type(commandField(), command);
    expect(saveButton().disabled).toBe(disabled);
  });

  it("save stores the trimmed texts at the end of the list, empties the form and pushes 100 ms later", async () => {
    vi.useFakeTimers();
    await mountWith([restart]);
    const push = vi.spyOn(useHostStore.getState(), "pushToCloud");
    await click(byText("Create Snippet", "button"));
    await type(nameField(), "  Disk usage ");
    await type(commandField(), "  df -h\n");
    await click(saveButton());
    expect(cardNames()).toEqual(["Restart Nginx", "Disk usage"]);
    const made = useSnippetStore.getState().snippets[1];
    expect([made.name, made.command, made.tags]).toEqual(["Disk usage", "df -h", []]);
    // The store's own sync after the change, then the panel's 100 ms later.
    expect(push).toHaveBeenCalledTimes(1);
    await run(() => vi.advanceTimersByTime(100));
    expect(push).toHaveBeenCalledTimes(2);
    await click(byText("Create Snippet", "button"));
    expect([nameField().value, commandField().value]).toEqual(["", ""]);
  });

  it("Cancel returns to the list and keeps the typed texts for the next opening", async () => {
    await mountWith([]);
    await click(byText("Create Snippet", "button"));
    await type(nameField(), "half");
    await type(commandField(), "typed");
    await click(byText("Cancel", "button"));
    expect(shows("No snippets yet.")).toBe(true);
    expect(useSnippetStore.getState().snippets).toEqual([]);
    await click(byText("Create Snippet", "button"));
    expect([nameField().value, commandField().value]).toEqual(["half", "typed"]);
  });

  it("a storage that refuses the snippet keeps it on screen without an error text", async () => {
    await mountWith([]);
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("The quota has been exceeded.", "QuotaExceededError");
    });
    await click(byText("Create Snippet", "button"));
    await type(nameField(), "n");
    await type(commandField(), "c");
    await click(saveButton());
    expect(cardNames()).toEqual(["n"]);
    expect(allByText("The quota has been exceeded.")).toEqual([]);
    expect(byTitle("Copy to clipboard")).toBeTruthy();
  });
});

describe("SnippetsPanel in the drawer", () => {
  it("mode snippets shows the panel under Snippets; its typed texts go when the drawer closes", async () => {
    useUIStore.getState().openDrawer("snippets");
    await screen.mount(Drawer);
    expect(byText("Snippets", "h2")).toBeTruthy();
    await click(byText("Create Snippet", "button"));
    await type(nameField(), "typed");
    await run(() => useUIStore.getState().closeDrawer());
    await run(() => useUIStore.getState().openDrawer("snippets"));
    await click(byText("Create Snippet", "button"));
    expect(nameField().value).toBe("");
  });
});
