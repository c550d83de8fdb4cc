// The tab strip's tabs come with a script of their own: a strip that has a tab before that
// script has loaded asks for it, and draws the tab once it is there.
import "../../support/mediaQuery";
import { afterEach, expect, it } from "vitest";
import { TabStrip } from "../../../../src/components/Tabs/TabStrip";
import { leaf } from "../../../../src/model/paneLayout";
import { sessionEntry } from "../../../shared/records.mjs";
import { mount, type Mounted } from "../../support/renderFixture";
import { settleUntil } from "../../support/renderComponent";
import { resetStores } from "../../support/syncFixture";
import { showSessions } from "../../support/workspaceState";

let view: Mounted | null = null;

afterEach(async () => {
  await view?.unmount();
  view = null;
});

it("a tab opened before the tabs' script has loaded is drawn once it has", async () => {
  resetStores();
  showSessions({
    tabs: ["a"],
    tabLayouts: { a: leaf("a") },
    sessions: [sessionEntry("a", { name: "first box" })],
    activeSessionId: "a",
  });
  view = await mount(TabStrip, {});
  // The strip and its toggles are there at once.
  expect(view.button("Toggle SFTP Panel")).toBeDefined();
  await settleUntil(() => view!.container.querySelector(".session-tab")?.textContent?.includes("first box") ?? false);
  expect(view.container.querySelectorAll(".session-tab")).toHaveLength(1);
});
