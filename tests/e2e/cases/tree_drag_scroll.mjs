// Dragging a host in a host tree taller than the sidebar: held at the tree's bottom edge, the
// tree scrolls, so the last group, out of view when the drag began, takes the drop.
import { equal, ok } from "../assert.mjs";
import { addGroup, addHost } from "../library.mjs";
import { Page } from "../page.mjs";

const GROUPS = 30;
const name = (i) => `Far ${String(i).padStart(2, "0")}`;
const LAST = name(GROUPS - 1);

const treeScroll = (session) =>
  session.execute(`const t = document.querySelector(".tree-area");
    return { top: t.scrollTop, max: t.scrollHeight - t.clientHeight, height: t.clientHeight };`);

const dropTarget = (session) =>
  session.execute(`return document.querySelector(".group-row.drop-over .group-name")?.textContent ?? null;`);

export const cases = {
  async "a host held at the tree's bottom edge scrolls the tree and drops on the group that came into view"({
    session,
  }) {
    const page = new Page(session);
    // The first and the last group are made in the drawer (the last reloads the tree), those
    // between straight through the backend.
    await addGroup(page, name(0));
    for (let i = 1; i < GROUPS - 1; i++) {
      const made = await session.invoke("create_group", {
        name: name(i),
        parentId: null,
      });
      ok(made.ok, made.error);
    }
    await addGroup(page, LAST);
    await addHost(page, { group: name(0), name: "far-box" });
    await page.clickText(name(0), "span");
    const row = await page.css('[data-host-id] [class~="host-name"]');
    const before = await treeScroll(session);
    ok(before.max > 200, `the tree does not overflow the sidebar: ${JSON.stringify(before)}`);
    equal(before.top, 0);

    const tree = await page.css(".tree-area");
    // Press on the host, move in steps to just above the tree's bottom edge and hold there.
    await session.cmd("POST", "/actions", {
      actions: [
        {
          type: "pointer",
          id: "mouse",
          parameters: { pointerType: "mouse" },
          actions: [
            { type: "pointerMove", origin: row, x: 0, y: 0 },
            { type: "pointerDown", button: 0 },
            { type: "pointerMove", origin: row, x: 0, y: 20, duration: 100 },
            {
              type: "pointerMove",
              origin: tree,
              x: 0,
              y: Math.floor(before.height / 2) - 6,
              duration: 300,
            },
          ],
        },
      ],
    });
    let seen = null;
    await page.until(
      async () => {
        seen = {
          ...(await treeScroll(session)),
          target: await dropTarget(session),
        };
        return seen.top >= before.max - 1 && seen.target === LAST;
      },
      () => `the tree to scroll to its end with ${LAST} the target: ${JSON.stringify(seen)}`,
    );
    await session.cmd("POST", "/actions", {
      actions: [
        {
          type: "pointer",
          id: "mouse",
          parameters: { pointerType: "mouse" },
          actions: [{ type: "pointerUp", button: 0 }],
        },
      ],
    });
    await session.cmd("DELETE", "/actions");

    let groups = [];
    await page.until(
      async () => {
        const answer = await session.invoke("get_groups_tree", {});
        groups = answer.value ?? [];
        return groups.find((n) => n.group.name === LAST)?.hosts.some((h) => h.name === "far-box");
      },
      () =>
        `far-box to move to ${LAST}: ${JSON.stringify(groups.filter((n) => n.hosts.length).map((n) => n.group.name))}`,
    );
  },
};
