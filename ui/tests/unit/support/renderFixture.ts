// Mounting a component into the document for a test, with helpers to act on it.
import { act, createElement, type FunctionComponent } from "react";
import { createRoot, type Root } from "react-dom/client";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

export interface Mounted {
  container: HTMLDivElement;
  text: () => string;
  button: (label: string) => HTMLButtonElement | undefined;
  click: (label: string) => Promise<void>;
  type: (input: HTMLInputElement, value: string) => Promise<void>;
  key: (el: Element, key: string) => Promise<void>;
  unmount: () => Promise<void>;
}

/** Renders the component with its props; `unmount` takes it away again. */
export async function mount<P extends object>(component: FunctionComponent<P>, props: P): Promise<Mounted> {
  const container = document.createElement("div");
  document.body.append(container);
  let root: Root | null = createRoot(container);
  await act(async () => root!.render(createElement(component, props)));
  const button = (label: string) =>
    [...container.querySelectorAll("button")].find((b) => b.textContent === label || b.title === label);
  return {
    container,
    text: () => container.textContent ?? "",
    button,
    click: async (label) => {
      const b = button(label);
      if (!b) throw new Error(`no button ${label}`);
      await act(async () => b.click());
    },
    type: async (input, value) => {
      const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
      await act(async () => {
        setter.call(input, value);
        input.dispatchEvent(new Event("input", { bubbles: true }));
      });
    },
    key: async (el, key) => {
      await act(async () => void el.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true })));
    },
    unmount: async () => {
      if (root) await act(async () => root!.unmount());
      root = null;
      container.remove();
    },
  };
}

/** Lets pending promises and timers of the page run inside act. */
export async function settle(ms = 0): Promise<void> {
  await act(async () => {
    await new Promise((r) => setTimeout(r, ms));
  });
}
