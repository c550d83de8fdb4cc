import "../../support/mediaQuery";
import { describe, expect, it, vi } from "vitest";
import { CommandPalette } from "../../../../src/components/Palette/CommandPalette";
import { filterItems, PaletteSearch, searchableItems } from "../../../../src/components/Palette/paletteItems";
import { hostsOfTree } from "../../../../src/model/libraryTree";
import type { GroupTreeNode, Host, Snippet } from "../../../../src/ipc/types";
import { useHostStore } from "../../../../src/stores/hostStore";
import { useWorkspaceStore } from "../../../../src/stores/workspaceStore";
import { useSnippetStore } from "../../../../src/stores/snippetStore";
import { useUIStore } from "../../../../src/stores/uiStore";
import { group, host, snippet as record, treeNode } from "../../../shared/records.mjs";
import { pressKey } from "../../support/renderComponent";
import {
  allByText,
  byPlaceholder,
  callsOf,
  click,
  fire,
  run,
  settle,
  type,
  useLibraryScreen,
} from "../../support/libraryScreen";

const T = "2024-05-01T10:00:00.000Z";
const node = (id: string, hosts: Host[], children: GroupTreeNode[] = []) => treeNode(group(id, T), hosts, children);
const snippet = (id: string, name: string, command: string) => record(id, T, { name, command });
const names = (items: readonly { data: { name: string } }[]) => items.map((i) => i.data.name);

describe("palette items", () => {
  it("hosts of a child group come after their parent's and before the next top-level group's", () => {
    const tree = [
      node(
        "g1",
        [host("a", T, { name: "a" })],
        [node("g1.1", [host("b", T, { name: "b" })], [node("g1.1.1", [host("c", T, { name: "c" })])])],
      ),
      node("g2", [host("d", T, { name: "d" })]),
    ];
    expect(hostsOfTree(tree).map((h) => h.name)).toEqual(["a", "b", "c", "d"]);
  });

  const tree = [
    node("g1", [
      host("h1", T, { name: "web-1", hostname: "10.0.0.5" }),
      host("h2", T, { name: "Nginx proxy", hostname: "edge.example.test" }),
    ]),
  ];
  const snippets = [
    snippet("s1", "Restart", "sudo systemctl restart nginx"),
    snippet("s2", "list", "ls -la"),
    snippet("s3", "Tail log", "tail -f  /var/log/syslog"),
  ];

  it.each([
    ["blank query", "", ["web-1", "Nginx proxy", "Restart", "list", "Tail log"]],
    ["only blanks", "   ", ["web-1", "Nginx proxy", "Restart", "list", "Tail log"]],
    ["upper case finds a command", "NGINX", ["Nginx proxy", "Restart"]],
    ["host name", "10.0.0", ["web-1"]],
    ["hosts before snippets", "e", ["web-1", "Nginx proxy", "Restart"]],
    ["a trailing blank counts", "tail ", ["Tail log"]],
    ["a double blank inside", "f  /", ["Tail log"]],
    ["nothing", "zzz", []],
  ])("%s", (_n, query, shown) => {
    expect(names(filterItems(searchableItems(tree, snippets), query))).toEqual(shown);
  });

  it.each([
    ["as it starts", false],
    ["prepared", true],
  ])("the search as typed answers what a search over all items answers, query after query (%s)", (_n, prepared) => {
    const many = Array.from({ length: 60 }, (_, i) =>
      host(`h${i}`, T, { name: `${["web", "db", "Cache"][i % 3]}-${i}`, hostname: `10.0.${i % 7}.${i}` }),
    );
    const items = searchableItems([node("g1", many), ...tree], snippets);
    const search = new PaletteSearch(items);
    if (prepared) search.prepare();
    const typed = (text: string) => [...text].map((_, i) => text.slice(0, i + 1));
    const queries = [
      ...typed("db-1"),
      ...typed("db-1").reverse(),
      ...typed("CACHE-"),
      "cache-1",
      "ache-1",
      "  ",
      " ",
      "e",
      "e ",
      "10.0.3",
      "0.3",
      ...Array.from({ length: 20 }, (_, i) => `-${i}`),
      "db-1",
      "db-12",
      "db",
      "é",
      "q",
      "-",
      "1",
    ];
    for (const query of queries)
      expect([query, names(search.shown(query))]).toEqual([query, names(filterItems(items, query))]);
  });
});

describe("CommandPalette", () => {
  const screen = useLibraryScreen();
  const ui = () => useUIStore.getState();
  const field = () => byPlaceholder("Search hosts by name or hostname...");
  const rows = () => [...document.querySelectorAll<HTMLElement>(".palette-row")];
  const highlighted = () => document.querySelector(".palette-row.highlighted .palette-row-name")?.textContent;
  const inputs = () => callsOf(screen.lib, "send_terminal_input");

  async function openWith(hosts: Host[], list: Snippet[] = [], activeSessionId: string | null = null) {
    screen.lib.groups = [group("g1", T)];
    screen.lib.hosts = hosts;
    await useHostStore.getState().loadTree();
    useSnippetStore.setState({ snippets: list });
    useWorkspaceStore.setState({ activeSessionId });
    screen.lib.bridge.answers.set("send_terminal_input", () => null);
    await screen.mount(CommandPalette);
    await run(() => ui().setPaletteOpen(true));
  }

  const three = [host("h1", T, { name: "alpha" }), host("h2", T, { name: "beta" }), host("h3", T, { name: "gamma" })];

  it("draws nothing while closed", async () => {
    await screen.mount(CommandPalette);
    expect(screen.container.innerHTML).toBe("");
  });

  it("opens with an empty query and the first item highlighted; the field takes the focus 50 ms later", async () => {
    vi.useFakeTimers();
    await openWith(three);
    expect(document.activeElement).not.toBe(field());
    await run(() => vi.advanceTimersByTime(50));
    expect(document.activeElement).toBe(field());
    expect(field().value).toBe("");
    expect(highlighted()).toBe("alpha");
  });

  it.each([
    ["ArrowDown four times stops on the last", ["ArrowDown", "ArrowDown", "ArrowDown", "ArrowDown"], "gamma"],
    ["ArrowUp from the first stays", ["ArrowUp"], "alpha"],
    ["down, down, up", ["ArrowDown", "ArrowDown", "ArrowUp"], "beta"],
  ])("%s, each key's default prevented", async (_n, keys, expected) => {
    await openWith(three);
    for (const key of keys) expect(await pressKey(field(), key)).toBe(true);
    expect(highlighted()).toBe(expected);
  });

  it("a change of the query highlights the first shown item again; the mouse does not move it", async () => {
    await openWith(three);
    await pressKey(field(), "ArrowDown");
    await fire(rows()[2], "mousemove");
    await fire(rows()[2], "mouseover");
    expect(highlighted()).toBe("beta");
    await type(field(), "a");
    expect(highlighted()).toBe("alpha");
  });

  it("Enter on a host closes the palette and connects to it", async () => {
    let n = 0;
    screen.lib.bridge.answers.set("connect_ssh", (a) => ({
      id: `s${++n}`,
      host_id: a.hostId,
      hostname: "h",
      name: "n",
      status: "connecting",
      require_biometrics: false,
      tunnel_type: "none",
    }));
    await openWith(three);
    await type(field(), "bet");
    await pressKey(field(), "Enter");
    expect(ui().paletteOpen).toBe(false);
    expect(callsOf(screen.lib, "connect_ssh")).toEqual([{ hostId: "h2" }]);
    expect(useWorkspaceStore.getState().activeSessionId).toBe("s1");
  });

  it("a connect that cannot start only closes the palette; the session store logs it", async () => {
    screen.lib.bridge.answers.set("connect_ssh", () => {
      throw "Host not found";
    });
    await openWith(three);
    await pressKey(field(), "Enter");
    await settle();
    expect(ui().paletteOpen).toBe(false);
    expect(screen.logs).toContain("error: Failed to connect: Host not found");
  });

  it("a snippet runs in the active session: its bytes and a line feed", async () => {
    await openWith([], [snippet("s1", "list", "ls -la")], "sess-1");
    expect(allByText("⏎ Run", "span")).toHaveLength(1);
    await pressKey(field(), "Enter");
    expect(ui().paletteOpen).toBe(false);
    expect(inputs()).toEqual([{ sessionId: "sess-1", data: [108, 115, 32, 45, 108, 97, 10] }]);
  });

  it("without an active session a snippet reads Select Session First, and choosing it only closes", async () => {
    await openWith(
      [host("h1", T, { name: "web", username: "deploy", hostname: "10.0.0.5", port: 2222 })],
      [snippet("s1", "list", "ls -la")],
    );
    expect(rows().map((r) => r.textContent)).toEqual([
      "webdeploy@10.0.0.5:2222⏎ Connect",
      "listls -laSelect Session First",
    ]);
    await click(rows()[1]);
    expect(ui().paletteOpen).toBe(false);
    expect(inputs()).toEqual([]);
  });

  it("a query that matches nothing shows No hosts found, also when snippets were meant", async () => {
    await openWith(three, [snippet("s1", "list", "ls -la")]);
    await type(field(), "nothing like this");
    expect(rows()).toEqual([]);
    expect(allByText("No hosts found", "span")).toHaveLength(1);
    expect(await pressKey(field(), "Enter")).toBe(true);
    expect(ui().paletteOpen).toBe(true);
  });

  it("opening a second time shows an empty query with the first item highlighted", async () => {
    await openWith(three);
    await type(field(), "gam");
    await run(() => ui().setPaletteOpen(false));
    expect(screen.container.innerHTML).toBe("");
    await run(() => ui().setPaletteOpen(true));
    expect(field().value).toBe("");
    expect(highlighted()).toBe("alpha");
    expect(rows()).toHaveLength(3);
  });

  it("a click on the backdrop closes it; a click inside the panel does not", async () => {
    await openWith(three);
    await click(field());
    expect(ui().paletteOpen).toBe(true);
    await click(document.querySelector(".palette-backdrop")!);
    expect(ui().paletteOpen).toBe(false);
  });

  it("with 10,000 hosts it draws only the rows near the view", async () => {
    const many = Array.from({ length: 10_000 }, (_, i) => host(`h${i}`, T, { name: `host-${i}` }));
    await openWith(many);
    expect(rows().length).toBeLessThan(20);
    expect(document.querySelector<HTMLElement>(".palette-rows")!.style.height).toBe(`${10_000 * 48}px`);
    await type(field(), "host-9999");
    expect(rows().map((r) => r.querySelector(".palette-row-name")!.textContent)).toEqual(["host-9999"]);
  });
});
