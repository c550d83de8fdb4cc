import { describe, expect, it } from "vitest";
import {
  cloneLayout,
  countPanes,
  firstSessionOf,
  layoutContains,
  leaf,
  removeLeaf,
  sessionsOf,
  setNodeSizes,
  splitLeaf,
  type LayoutNode,
  type SplitDirection,
} from "../../../src/model/paneLayout";

// A compact notation for trees: "a" is a leaf, [id, dir, sizes, ...children] a split.
type Shape = string | [string, SplitDirection, number[], ...Shape[]];
function tree(shape: Shape): LayoutNode {
  if (typeof shape === "string") return leaf(shape);
  const [id, direction, sizes, ...children] = shape;
  return { id, type: "split", direction, sizes, children: children.map(tree) };
}
/** The tree back in the notation, with split ids blanked when they are new. */
function shapeOf(node: LayoutNode | null, keepIds = true): Shape | null {
  if (node === null) return null;
  if (node.type === "leaf") {
    expect(node.id).toBe(node.sessionId);
    return node.sessionId;
  }
  const id = keepIds || !node.id.startsWith("split-") ? node.id : "new";
  return [id, node.direction, node.sizes, ...node.children.map((c) => shapeOf(c, keepIds) as Shape)];
}

const H = "horizontal" as const;
const V = "vertical" as const;
const nested: Shape = ["s1", V, [30, 70], "a", ["s2", H, [20, 80], "b", "c"]];
const empty: Shape = ["e", H, []];

describe("layout queries", () => {
  it.each([
    ["a", ["a"], "a", 1],
    [nested, ["a", "b", "c"], "a", 3],
    [empty, [], "", 1],
    [["s", V, [50, 50], empty, "z"], ["z"], "", 2],
    [["s", V, [100], ["t", H, [100], "q"]], ["q"], "q", 1],
  ] as [Shape, string[], string, number][])("%j", (shape, sessions, first, panes) => {
    const node = tree(shape);
    expect(sessionsOf(node)).toEqual(sessions);
    expect(firstSessionOf(node)).toBe(first);
    expect(countPanes(node)).toBe(panes);
    for (const s of sessions) expect(layoutContains(node, s)).toBe(true);
    expect(layoutContains(node, "missing")).toBe(false);
  });
});

describe("splitLeaf", () => {
  it.each([
    ["a single leaf", "a", "a", H, ["new", H, [50, 50], "a", "n"]],
    [
      "a nested leaf",
      nested,
      "b",
      V,
      ["s1", V, [30, 70], "a", ["s2", H, [20, 80], ["new", V, [50, 50], "b", "n"], "c"]],
    ],
    [
      "only the first leaf of a session",
      ["s", V, [50, 50], "x", "x"],
      "x",
      H,
      ["s", V, [50, 50], ["new", H, [50, 50], "x", "n"], "x"],
    ],
  ] as [string, Shape, string, SplitDirection, Shape][])("splits %s in place", (_n, shape, target, dir, expected) => {
    const root = tree(shape);
    expect(splitLeaf(root, target, dir, "n")).toBe(true);
    expect(shapeOf(root, false)).toEqual(expected);
  });

  it("answers false and changes nothing for an unknown session", () => {
    const root = tree(nested);
    expect(splitLeaf(root, "zz", H, "n")).toBe(false);
    expect(shapeOf(root)).toEqual(nested);
  });

  it("a new split id is 'split-' and up to 9 base-36 characters", () => {
    const root = leaf("a");
    splitLeaf(root, "a", H, "b");
    expect(root.id).toMatch(/^split-[0-9a-z]{1,9}$/);
  });
});

describe("removeLeaf", () => {
  it.each([
    ["the only leaf", "a", "a", null],
    ["another leaf", "a", "b", "a"],
    ["one of two: the other takes the split's place", ["s", V, [30, 70], "a", "b"], "a", "b"],
    ["a nested leaf: its sibling moves up, resized splits elsewhere reset", nested, "b", ["s1", V, [50, 50], "a", "c"]],
    [
      "nothing found: every kept split still shares equally",
      nested,
      "zz",
      ["s1", V, [50, 50], "a", ["s2", H, [50, 50], "b", "c"]],
    ],
    ["one of three", ["s", H, [10, 20, 70], "a", "b", "c"], "b", ["s", H, [50, 50], "a", "c"]],
    [
      "from four",
      ["s", H, [10, 20, 30, 40], "a", "b", "c", "d"],
      "a",
      ["s", H, [100 / 3, 100 / 3, 100 / 3], "b", "c", "d"],
    ],
    ["all leaves of a split", ["s", H, [50, 50], ["t", V, [50, 50], "x"], "y"], "x", "y"],
    ["a split without children stays", empty, "a", empty],
    [
      "an empty split inside stays as a child",
      ["s", H, [40, 60], empty, "a", "b"],
      "a",
      ["s", H, [50, 50], empty, "b"],
    ],
  ] as [string, Shape, string, Shape | null][])("%s", (_n, shape, target, expected) => {
    expect(shapeOf(removeLeaf(tree(shape), target))).toEqual(expected);
  });

  it("does not change the tree it is given", () => {
    const root = tree(nested);
    removeLeaf(root, "b");
    expect(shapeOf(root)).toEqual(nested);
  });
});

describe("setNodeSizes", () => {
  it.each([
    ["the root split", "s1", ["s1", V, [10, 90], "a", ["s2", H, [20, 80], "b", "c"]]],
    ["a nested split", "s2", ["s1", V, [30, 70], "a", ["s2", H, [10, 90], "b", "c"]]],
  ] as [string, string, Shape][])("sets %s", (_n, id, expected) => {
    const root = tree(nested);
    expect(setNodeSizes(root, id, [10, 90])).toBe(true);
    expect(shapeOf(root)).toEqual(expected);
  });

  it("the first match wins, parents before children", () => {
    const root = tree(["d", V, [50, 50], ["d", H, [50, 50], "a", "b"], "c"]);
    setNodeSizes(root, "d", [1, 99]);
    expect(shapeOf(root)).toEqual(["d", V, [1, 99], ["d", H, [50, 50], "a", "b"], "c"]);
  });

  it("answers false for an unknown id", () => {
    expect(setNodeSizes(tree(nested), "nope", [1, 99])).toBe(false);
  });
});

it("cloneLayout copies deeply", () => {
  const root = tree(nested);
  const copy = cloneLayout(root);
  setNodeSizes(copy, "s2", [1, 99]);
  splitLeaf(copy, "a", H, "n");
  expect(shapeOf(root)).toEqual(nested);
});
