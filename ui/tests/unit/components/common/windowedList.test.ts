// The windowed list alone: which rows it draws, and where, as the list and the scroll change.
import { act, createElement } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, describe, expect, it } from "vitest";
import { WindowedList } from "../../../../src/components/common/WindowedList";
import "../../support/renderFixture";

const ROW = 20;
const VIEW = 100; // five rows in view
const OVERSCAN = 2;

let root: Root | null = null;
let container: HTMLDivElement;

afterEach(async () => {
  if (root) await act(async () => root!.unmount());
  root = null;
  container?.remove();
});

const numbers = (n: number) => Array.from({ length: n }, (_, i) => i);

async function draw(items: readonly number[], keepInView?: number): Promise<void> {
  if (!root) {
    container = document.createElement("div");
    document.body.append(container);
    root = createRoot(container);
  }
  await act(async () =>
    root!.render(
      createElement(WindowedList<number>, {
        items,
        rowHeight: ROW,
        overscan: OVERSCAN,
        keepInView,
        className: "list",
        role: "listbox",
        rowsClassName: "rows",
        renderRow: (item, index, top) =>
          createElement("div", { className: "row", "data-index": index, style: { top } }, `item ${item}`),
      }),
    ),
  );
}

const box = () => container.querySelector<HTMLElement>(".list")!;
const rowsBox = () => container.querySelector<HTMLElement>(".rows")!;
const drawn = () => [...container.querySelectorAll<HTMLElement>(".row")].map((r) => Number(r.dataset.index));
const topOf = (index: number) => container.querySelector<HTMLElement>(`.row[data-index="${index}"]`)?.style.top;

/**
 * The box as a browser lays it out: VIEW pixels high, and never scrolled past its rows, so a
 * list that gets shorter pulls the scroll position back by itself.
 */
async function layOut(): Promise<void> {
  const el = box();
  let scrolled = 0;
  const furthest = () => Math.max(0, parseFloat(rowsBox().style.height) - VIEW);
  Object.defineProperty(el, "clientHeight", { configurable: true, get: () => VIEW });
  Object.defineProperty(el, "scrollTop", {
    configurable: true,
    get: () => (scrolled = Math.min(scrolled, furthest())),
    set: (v: number) => void (scrolled = Math.max(0, Math.min(v, furthest()))),
  });
  await act(async () => void window.dispatchEvent(new Event("resize")));
}

async function scrollTo(top: number): Promise<void> {
  box().scrollTop = top;
  await act(async () => void box().dispatchEvent(new Event("scroll")));
}

/** The rows a person sees at the box's scroll position. */
function inView(): number[] {
  const first = Math.floor(box().scrollTop / ROW);
  const count = parseFloat(rowsBox().style.height) / ROW;
  return numbers(count).filter((i) => i >= first && i * ROW < box().scrollTop + VIEW);
}

describe("windowed list", () => {
  it("an empty list draws no rows and a rows box of no height, also with a row to keep in view", async () => {
    await draw([], 0);
    await layOut();
    expect(drawn()).toEqual([]);
    expect(rowsBox().style.height).toBe("0px");
    expect(box().scrollTop).toBe(0);
  });

  it("draws the rows in view and a few around them, each at its own place", async () => {
    await draw(numbers(1000));
    await layOut();
    expect(drawn()).toEqual(numbers(VIEW / ROW + OVERSCAN));
    expect(rowsBox().style.height).toBe(`${1000 * ROW}px`);
    await scrollTo(10 * ROW + 7);
    expect(drawn()).toEqual(numbers(10).map((i) => i + 10 - OVERSCAN));
    expect(topOf(12)).toBe(`${12 * ROW}px`);
  });

  it("scrolled to the end, the last row is drawn at the bottom and nothing past it", async () => {
    await draw(numbers(1000));
    await layOut();
    await scrollTo(1000 * ROW);
    expect(box().scrollTop).toBe(1000 * ROW - VIEW);
    expect(drawn()).toEqual(numbers(VIEW / ROW + OVERSCAN).map((i) => i + 1000 - VIEW / ROW - OVERSCAN));
    expect(topOf(999)).toBe(`${999 * ROW}px`);
  });

  it.each([
    ["to fewer rows than the place scrolled to", 10],
    ["to fewer rows than the box holds", 3],
    ["to none", 0],
    ["to more rows", 2000],
  ])("a list that changes %s while scrolled to the end still draws every row in view", async (_n, count) => {
    await draw(numbers(1000));
    await layOut();
    await scrollTo(1000 * ROW);
    await draw(numbers(count));
    expect(inView().length).toBe(Math.min(count, VIEW / ROW));
    expect(drawn()).toEqual(expect.arrayContaining(inView()));
    expect(drawn().every((i) => i < count)).toBe(true);
  });

  it.each([
    ["below the view", 0, 50, (50 + 1) * ROW - VIEW],
    ["above the view", 50, 10, 10 * ROW],
    ["already in view", 50, 49, (50 + 1) * ROW - VIEW],
  ])("the row kept in view is scrolled to when it is %s", async (_n, before, after, scrollTop) => {
    await draw(numbers(100));
    await layOut();
    await draw(numbers(100), before);
    await draw(numbers(100), after);
    expect(box().scrollTop).toBe(scrollTop);
    expect(drawn()).toContain(after);
  });
});
