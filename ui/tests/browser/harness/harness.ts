// The page's own modules, reachable from the browser tests: the backend client with the
// shared table of calls, the UI store, and the drawer with the real authentication SDK.
import "../../../src/styles.css";
import { IpcClient } from "../../../src/ipc/IpcClient";
import { useUIStore } from "../../../src/stores/uiStore";
import { createElement, type FunctionComponent } from "react";
import { createRoot } from "react-dom/client";
import { FileEditor } from "../../../src/components/Editor/FileEditor";
import { CommandPalette } from "../../../src/components/Palette/CommandPalette";
import { SnippetsPanel } from "../../../src/components/Snippets/SnippetsPanel";
import { TabView } from "../../../src/components/Terminal/TabView";
import { useHostStore } from "../../../src/stores/hostStore";
import { useSessionStore } from "../../../src/stores/sessionStore";
import { useSnippetStore } from "../../../src/stores/snippetStore";
import { useWorkspaceStore } from "../../../src/stores/workspaceStore";
import { ipcTable } from "../../shared/ipcTable";
import { Drawer } from "../../../src/components/Drawer/Drawer";
import { loadedClerk, withClerk } from "../../shared/testClerk";
import { Terminal } from "@xterm/xterm";
import { clampedOutput } from "../../../src/components/Terminal/clampedOutput";
import { loadServerWidths } from "../../../src/components/Terminal/serverWidths";
import { screenOf } from "../../shared/terminalScreens.mjs";

declare global {
  interface Window {
    __harness: unknown;
  }
}

// Screens a case can draw by name; props that are callbacks are recorded in __harness.called.
const screens = { CommandPalette, SnippetsPanel, FileEditor } as unknown as Record<
  string,
  FunctionComponent<Record<string, unknown>>
>;
const called: string[] = [];

window.__harness = {
  ui: useUIStore,
  sessions: useSessionStore,
  workspace: useWorkspaceStore,
  hosts: useHostStore,
  snippets: useSnippetStore,
  called,
  // Draws one screen into a box of the given size (the whole window by default).
  mountScreen(name: string, props: Record<string, unknown> = {}, style = "position:fixed;inset:0") {
    const box = document.createElement("div");
    box.style.cssText = style;
    document.body.append(box);
    const withCallbacks = { ...props };
    for (const cb of (props.callbacks as string[] | undefined) ?? []) withCallbacks[cb] = () => called.push(cb);
    createRoot(box).render(createElement(screens[name], withCallbacks));
  },
  // Draws one tab's panes into a full-window box.
  mountTab(tabId: string) {
    const box = document.createElement("div");
    box.style.cssText = "position:fixed;inset:0;display:flex";
    document.body.append(box);
    createRoot(box).render(createElement(TabView, { tabId }));
  },
  // Two terminals of the library drawn in the page, of the same size: one takes `clamped`
  // through the clamp (written without waiting, as output streams), the other `plain` as it
  // is. Answers each one's screen and drawn rows once both are drawn.
  async clampedAndPlain(size: { rows: number; cols: number }, clamped: number[][], plain: number[][]) {
    const drawn = async (feed: (terminal: Terminal, pieces: Uint8Array[]) => Promise<void>, pieces: number[][]) => {
      const box = document.createElement("div");
      box.style.cssText = "position:fixed;left:0;top:0;width:1200px;height:800px";
      document.body.append(box);
      const terminal = new Terminal({ ...size, allowProposedApi: true, scrollback: 100 });
      terminal.open(box);
      await feed(
        terminal,
        pieces.map((p) => Uint8Array.from(p)),
      );
      for (let i = 0; i < 2; i++) await new Promise((r) => requestAnimationFrame(r));
      const rows = [...box.querySelectorAll(".xterm-rows > div")].map((row) => row.textContent);
      const screen = screenOf(terminal);
      terminal.dispose();
      box.remove();
      return { screen, rows };
    };
    const viaClamp = await drawn(async (terminal, pieces) => {
      const out = clampedOutput(terminal, loadServerWidths(terminal));
      await Promise.all(pieces.map((piece) => new Promise<void>((done) => out.write(piece, done))));
    }, clamped);
    const asItIs = await drawn(async (terminal, pieces) => {
      loadServerWidths(terminal);
      for (const piece of pieces) await new Promise<void>((done) => terminal.write(piece, done));
    }, plain);
    return { clamped: viaClamp, plain: asItIs };
  },
  // Calls every method of the table in order; the scripted bridge records what was sent.
  async callEveryMethod() {
    const results: unknown[] = [];
    for (const [method, args] of ipcTable) {
      const fn = IpcClient[method] as (...a: unknown[]) => Promise<unknown>;
      results.push(await fn(...args).catch((e: unknown) => ({ rejected: String(e) })));
    }
    return results;
  },
  expectedCalls: ipcTable.map(([, , cmd, args]) => ({ cmd, args })),
  // Draws the drawer inside the SDK's provider, its SDK talking to the frontend API at `apiUrl`.
  async mountDrawer(apiUrl: string) {
    const clerk = await loadedClerk(apiUrl);
    const box = document.createElement("div");
    document.body.append(box);
    createRoot(box).render(withClerk(clerk, createElement(Drawer)));
  },
};
