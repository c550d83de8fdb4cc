// Mounts one React element into the jsdom document, with helpers to wait and to click.
import { createElement, type ComponentType } from "react";
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { expect, vi } from "vitest";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

export interface Mounted {
  container: HTMLElement;
  root: Root;
  rerender<P extends object>(component: ComponentType<P>, props: P): Promise<void>;
  unmount(): void;
}

/** Renders the component and lets its first effects and answered calls settle. */
export async function mount<P extends object>(component: ComponentType<P>, props: P): Promise<Mounted> {
  const container = document.createElement("div");
  document.body.appendChild(container);
  const root = createRoot(container);
  await act(async () => root.render(createElement(component, props)));
  await settle();
  return {
    container,
    root,
    async rerender(c, p) {
      await act(async () => root.render(createElement(c, p)));
      await settle();
    },
    unmount() {
      act(() => root.unmount());
      container.remove();
    },
  };
}

/** Lets pending promises and the state changes they make run. */
export async function settle(): Promise<void> {
  for (let i = 0; i < 5; i++) await act(async () => await Promise.resolve());
}

/** Lets the page run, its timers included, until `check` holds; fails at the tests' wait limit. */
export async function settleUntil(check: () => boolean): Promise<void> {
  await vi.waitFor(async () => {
    await act(async () => await new Promise((r) => setTimeout(r, 10)));
    await settle();
    expect(check()).toBe(true);
  });
}

/** The elements matching `selector` whose text is `text`. */
export function byText(root: ParentNode, selector: string, text: string): HTMLElement[] {
  return [...root.querySelectorAll<HTMLElement>(selector)].filter((e) => e.textContent?.trim() === text);
}

/** Clicks the one element matching `selector` with text `text` and settles. */
export async function clickText(root: ParentNode, selector: string, text: string): Promise<void> {
  const [el] = byText(root, selector, text);
  if (!el) throw new Error(`no ${selector} reading "${text}"`);
  await click(el);
}

/** Dispatches a bubbling mouse event of `type` on `el` and settles. */
export async function click(el: Element, type = "click", init: MouseEventInit = {}): Promise<void> {
  await act(async () => {
    el.dispatchEvent(new MouseEvent(type, { bubbles: true, cancelable: true, ...init }));
  });
  await settle();
}

/** Types into an input or text area the way React notices. */
export async function typeInto(el: HTMLInputElement | HTMLTextAreaElement, value: string): Promise<void> {
  const proto = el instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
  const setter = Object.getOwnPropertyDescriptor(proto, "value")!.set!;
  await act(async () => {
    setter.call(el, value);
    el.dispatchEvent(new Event("input", { bubbles: true }));
  });
  await settle();
}

/** Sends a key press to `el`; answers whether its default action was prevented. */
export async function pressKey(el: Element, key: string, init: KeyboardEventInit = {}): Promise<boolean> {
  let prevented = false;
  await act(async () => {
    const event = new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true, ...init });
    el.dispatchEvent(event);
    prevented = event.defaultPrevented;
  });
  await settle();
  return prevented;
}
