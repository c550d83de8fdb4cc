// Keeps the keyboard inside an open drawer, dialog or menu: Tab and Shift+Tab go round its
// controls instead of into the window behind, Escape asks it to close, and when it goes the
// focus returns to what had it before it opened. Of several open at once, the newest rules.
import { useLayoutEffect, useRef, type RefObject } from "react";

const FOCUSABLE = [
  "a[href]",
  "button:not([disabled])",
  "input:not([disabled])",
  "select:not([disabled])",
  "textarea:not([disabled])",
  '[contenteditable="true"]',
  "[tabindex]",
].join(",");

interface Trap {
  box: HTMLElement;
  onEscape: RefObject<(() => void) | undefined>;
}

const traps: Trap[] = [];

// The element focused before the current one: the opener, when what opens takes the focus
// itself while it is drawn (a field with autoFocus) before its trap starts.
let focusedNow: Element | null = null;
let focusedBefore: Element | null = null;
document.addEventListener(
  "focusin",
  (e) => {
    if (e.target === focusedNow) return;
    focusedBefore = focusedNow;
    focusedNow = e.target as Element;
  },
  true,
);

/** The controls Tab can reach inside the box, in document order; hidden ones left out. */
export function tabbables(box: HTMLElement): HTMLElement[] {
  return [...box.querySelectorAll<HTMLElement>(FOCUSABLE)].filter(
    (el) =>
      // WebKit answers tabIndex -1 for an editable element without the attribute, which Tab reaches.
      (el.hasAttribute("tabindex") ? el.tabIndex >= 0 : true) &&
      el.getClientRects().length > 0 &&
      getComputedStyle(el).visibility !== "hidden",
  );
}

/** Focuses the first control inside the box, or the box itself when it has none. */
export function focusInto(box: HTMLElement): void {
  (tabbables(box)[0] ?? box).focus();
}

function onKey(e: KeyboardEvent): void {
  const top = traps[traps.length - 1];
  if (!top) return;
  if (e.key === "Escape") {
    // A key a control inside has used already (a completion list, a search panel) stays its own.
    const close = top.onEscape.current;
    if (!e.defaultPrevented && close) {
      e.preventDefault();
      close();
    }
    return;
  }
  // WebKitGTK names Shift+Tab (the keyboard's left tab) by its code only.
  const tab = e.key === "Tab" || e.keyCode === 9;
  // A Tab a control inside has used (the editor indenting) moves nothing.
  if (!tab || e.defaultPrevented || e.altKey || e.ctrlKey || e.metaKey) return;
  const inside = tabbables(top.box);
  const at = inside.indexOf(document.activeElement as HTMLElement);
  const leaving = e.shiftKey ? at <= 0 : at < 0 || at === inside.length - 1;
  if (!leaving) return;
  e.preventDefault();
  (inside.length === 0 ? top.box : e.shiftKey ? inside[inside.length - 1] : inside[0]).focus();
}

export interface FocusTrapOptions {
  /** Called on Escape while this is the newest open trap. */
  onEscape?: () => void;
  /** For an element that stays drawn: whether it is open now (default true). */
  active?: boolean;
}

/**
 * Traps the focus in the element of `ref` while active. A box without a control of its own
 * to focus needs tabIndex -1, so that it can hold the focus itself.
 */
export function useFocusTrap(ref: RefObject<HTMLElement>, { onEscape, active = true }: FocusTrapOptions = {}): void {
  const escape = useRef(onEscape);
  escape.current = onEscape;

  useLayoutEffect(() => {
    const box = ref.current;
    if (!active || !box) return;
    const now = document.activeElement;
    const opener = now && box.contains(now) ? focusedBefore : now;
    const trap: Trap = { box, onEscape: escape };
    traps.push(trap);
    if (traps.length === 1) document.addEventListener("keydown", onKey);
    if (!box.contains(document.activeElement)) focusInto(box);
    return () => {
      traps.splice(traps.indexOf(trap), 1);
      if (traps.length === 0) document.removeEventListener("keydown", onKey);
      const left = document.activeElement;
      const focusWasInside = !left || left === document.body || box.contains(left);
      if (focusWasInside && opener instanceof HTMLElement && opener.isConnected) opener.focus();
    };
  }, [ref, active]);
}
