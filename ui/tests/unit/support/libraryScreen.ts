// Mounting the library screens in jsdom against the in-memory library: stores reset, the
// React tree rendered under act, and small finders and actions on what it draws.
import { createElement, type ComponentType, type ReactElement } from "react";
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, vi } from "vitest";
import { useUIStore } from "../../../src/stores/uiStore";
import type { Host } from "../../../src/ipc/types";
import { FakeLibrary } from "./fakeLibrary";
import { group, host } from "../../shared/records.mjs";
import { click as dispatchMouse, settle, settleUntil, typeInto } from "./renderComponent";
import { resetStores } from "./syncFixture";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

export interface Screen {
  lib: FakeLibrary;
  /** Console lines as "level: arguments". */
  logs: string[];
  container: HTMLElement;
  mount: (el: ReactElement | ComponentType) => Promise<void>;
}

/** Registers the hooks; the returned object is refreshed before each test. */
export function useLibraryScreen(): Screen {
  let root: Root | null = null;
  const screen = { logs: [] } as unknown as Screen;
  beforeEach(() => {
    resetStores();
    useUIStore.setState(useUIStore.getInitialState(), true);
    screen.lib = withLibraryCommands(new FakeLibrary().install());
    screen.logs = [];
    for (const level of ["log", "warn", "error"] as const) {
      vi.spyOn(console, level).mockImplementation(
        (...args) => void screen.logs.push(`${level}: ${args.map(String).join(" ")}`),
      );
    }
    screen.container = document.createElement("div");
    document.body.appendChild(screen.container);
    screen.mount = async (el) => {
      root = createRoot(screen.container);
      const element = typeof el === "function" ? createElement(el) : el;
      await act(async () => root!.render(element));
      await settle();
    };
  });
  afterEach(async () => {
    await act(async () => root?.unmount());
    root = null;
    document.body.innerHTML = "";
    vi.useRealTimers();
    vi.restoreAllMocks();
    delete window.__TARVIX_BRIDGE__;
  });
  return screen;
}

export { settle, settleUntil };

/** Runs the change under act, then settles. */
export async function run(change: () => unknown): Promise<void> {
  await act(async () => {
    await change();
  });
  await settle();
}

const visibleText = (el: Element) => (el.textContent ?? "").replace(/\s+/g, " ").trim();

/** Every element of the selector whose own text is exactly the text. */
export function allByText(text: string, selector = "button, span, div, h2, h3, p, label, a"): HTMLElement[] {
  return [...document.body.querySelectorAll<HTMLElement>(selector)].filter((el) => visibleText(el) === text);
}

/** The innermost element showing exactly the text; throws when there is none. */
export function byText(text: string, selector?: string): HTMLElement {
  const found = allByText(text, selector);
  if (found.length === 0) throw new Error(`nothing shows "${text}"`);
  return found[found.length - 1];
}

export function byTitle(title: string): HTMLElement {
  const el = document.body.querySelector<HTMLElement>(`[title="${title}"]`);
  if (!el) throw new Error(`nothing titled "${title}"`);
  return el;
}

export function byPlaceholder(text: string): HTMLInputElement {
  const el = document.body.querySelector<HTMLInputElement>(`[placeholder="${text}"]`);
  if (!el) throw new Error(`no field with placeholder "${text}"`);
  return el;
}

export const shows = (text: string, selector?: string) => allByText(text, selector).length > 0;

/** Fires a mouse event of the type on the element. */
export const fire = (el: Element, type: string, init: MouseEventInit = {}) => dispatchMouse(el, type, init);

export const click = (el: Element) => dispatchMouse(el);

/** Types the value into a controlled field, as the browser's input event does. */
export const type = typeInto;

/** The arguments of every call of the command, in order. */
export function callsOf(lib: FakeLibrary, cmd: string): Record<string, unknown>[] {
  return lib.bridge.calls.filter((c) => c.cmd === cmd).map((c) => c.args);
}

/** Adds the group, host and credential commands the library screens call, with failures. */
export function withLibraryCommands(lib: FakeLibrary): FakeLibrary {
  const now = () => new Date().toISOString();
  const answer = (cmd: string, fn: (args: Record<string, unknown>) => unknown) =>
    lib.bridge.answers.set(cmd, (args) => {
      const failure = lib.failing.get(cmd);
      if (failure !== undefined) throw failure;
      return fn(args);
    });
  answer("create_group", (a) => {
    const made = group(`g${lib.groups.length + 1}`, now(), { name: a.name as string, parent_id: null });
    lib.groups.push(made);
    return made;
  });
  answer("update_group", (a) => {
    lib.groups = lib.groups.map((g) => (g.id === a.id ? { ...g, name: a.name as string } : g));
    return null;
  });
  answer("delete_group", (a) => {
    lib.groups = lib.groups.filter((g) => g.id !== a.id);
    return null;
  });
  answer("create_host", (a) => {
    const made = host(`h${lib.hosts.length + 1}`, now(), a.data as Partial<Host>);
    lib.hosts.push(made);
    return made;
  });
  answer("update_host", (a) => {
    const { group_id: _kept, ...data } = a.data as Host;
    lib.hosts = lib.hosts.map((h) => (h.id === a.id ? { ...h, ...data } : h));
    return null;
  });
  answer("delete_host", (a) => {
    lib.hosts = lib.hosts.filter((h) => h.id !== a.id);
    return null;
  });
  answer("move_host", (a) => {
    const moved = lib.hosts.find((h) => h.id === a.id)!;
    const others = lib.hosts.filter((h) => h.id !== a.id);
    lib.hosts = [{ ...moved, group_id: a.newGroupId as string }, ...others];
    return null;
  });
  answer("store_credential", () => null);
  answer("set_sync_key", (a) => {
    lib.syncKey = a.key as string;
    return null;
  });
  return lib;
}
