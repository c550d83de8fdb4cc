// Installed before the UI store module creates its instance.
import "../../support/mediaQuery";
import { act, createElement } from "react";
import { describe, expect, it } from "vitest";
import { Drawer } from "../../../../src/components/Drawer/Drawer";
import { useCurrentUser } from "../../../../src/stores/currentUser";
import { useUIStore } from "../../../../src/stores/uiStore";
import { signInThroughSdk, useAuthService } from "../../support/authService";
import {
  byPlaceholder,
  byText,
  click,
  run,
  settleUntil,
  shows,
  type,
  useLibraryScreen,
} from "../../support/libraryScreen";

const screen = useLibraryScreen();
const service = useAuthService();
const ADA = "ada@example.com";
const ui = () => useUIStore.getState();

async function openAccount({ signedIn = true } = {}) {
  if (signedIn) {
    service.api.addUser(ADA, { firstName: "Ada", lastName: "Lovelace" });
    await signInThroughSdk(service, ADA);
  }
  screen.lib.bridge.answers.set("initialize_user_session", () => {
    const failure = screen.lib.failing.get("initialize_user_session");
    if (failure !== undefined) throw failure;
    return null;
  });
  await screen.mount(service.wrap(createElement(Drawer)));
  await run(() => ui().openDrawer("user-profile"));
}

const mainView = () => document.querySelector<HTMLElement>(".account-panel:not([hidden] *)")!;
const visibleTitle = () =>
  [...document.querySelectorAll<HTMLElement>(".account-panel h3")].find((h) => !h.closest("[hidden]"))?.textContent;

describe("the account screen", () => {
  it("with nobody signed in shows its title and an empty body", async () => {
    await openAccount({ signedIn: false });
    expect(byText("My Account", "h2")).toBeTruthy();
    expect(document.querySelector(".drawer-content")?.childElementCount).toBe(0);
  });

  it("shows the user's details, and the theme choice switches the window", async () => {
    await openAccount();
    const user = service.clerk.user!;
    const panel = mainView();
    const avatar = panel.querySelector<HTMLImageElement>(".account-identity img")!;
    expect([avatar.alt, avatar.width, visibleTitle(), shows(ADA, "p")]).toEqual([
      "Ada Lovelace",
      96,
      "Ada Lovelace",
      true,
    ]);
    const rows = [...panel.querySelectorAll(".account-row")].map((r) => r.textContent);
    expect(rows.slice(0, 3)).toEqual([
      `User ID${user.id}`,
      `Joined${user.createdAt!.toLocaleDateString()}`,
      "AuthenticationVerified",
    ]);
    expect(shows("Connected via Clerk Auth", "p")).toBe(true);

    const select = panel.querySelector("select")!;
    expect([...select.options].map((o) => [o.value, o.text])).toEqual([
      ["system", "System Preference"],
      ["light", "Light Mode"],
      ["dark", "Dark Mode"],
    ]);
    await act(async () => {
      select.value = "light";
      select.dispatchEvent(new Event("change", { bubbles: true }));
    });
    expect([ui().theme, document.documentElement.classList.contains("light"), localStorage.getItem("theme")]).toEqual([
      "light",
      true,
      "light",
    ]);
  });

  it("saves the names as typed; Save stays disabled while the first name is blank", async () => {
    await openAccount();
    await click(byText("Edit Profile Info", "button"));
    expect(visibleTitle()).toBe("Edit Profile");
    const save = byText("Save Changes", "button") as HTMLButtonElement;
    await type(byPlaceholder("e.g. John"), "   ");
    expect(save.disabled).toBe(true);
    await type(byPlaceholder("e.g. John"), "Grace");
    await type(byPlaceholder("e.g. Doe"), "Hopper ");
    await click(save);
    await settleUntil(() => visibleTitle() === "Grace Hopper");
    expect([service.api.user(ADA).firstName, service.api.user(ADA).lastName]).toEqual(["Grace", "Hopper "]);
  });

  it("Discard keeps the typed names for the next edit; a failed save stays in the editor", async () => {
    await openAccount();
    await click(byText("Edit Profile Info", "button"));
    await type(byPlaceholder("e.g. John"), "Grace");
    await click(byText("Discard Changes", "button"));
    expect(visibleTitle()).toBe("Ada Lovelace");
    await click(byText("Edit Profile Info", "button"));
    expect(byPlaceholder("e.g. John").value).toBe("Grace");
    await service.api.stop();
    await click(byText("Save Changes", "button"));
    await settleUntil(() => screen.logs.some((l) => l.startsWith("error: Failed to update profile:")));
    expect([visibleTitle(), service.api.user(ADA).firstName]).toEqual(["Edit Profile", "Ada"]);
  });
});

describe("signing out", () => {
  it("signs out at the service, opens the guest's database, reloads and closes the drawer", async () => {
    await openAccount();
    useCurrentUser.getState().setUserId(service.clerk.user!.id);
    const before = screen.lib.bridge.calls.length;
    await click(byText("Sign Out of Tarvix", "button"));
    await settleUntil(() => ui().drawerMode === null);
    expect(screen.lib.bridge.calls.slice(before).map((c) => [c.cmd, c.args])).toEqual([
      ["initialize_user_session", { userId: "local" }],
      ["get_groups_tree", {}],
      ["get_ssh_keys", {}],
    ]);
    expect([
      service.clerk.user,
      useCurrentUser.getState().userId,
      service.api.count("DELETE", "/v1/client/sessions"),
    ]).toEqual([null, null, 1]);
  });

  it("stops at a failing step with the drawer open", async () => {
    await openAccount();
    screen.lib.failing.set("initialize_user_session", "Failed to open database");
    await click(byText("Sign Out of Tarvix", "button"));
    await settleUntil(() => screen.logs.some((l) => l.includes("Failed to open database")));
    expect(ui().drawerMode).toBe("user-profile");
    expect(screen.lib.bridge.calls.map((c) => c.cmd)).not.toContain("get_groups_tree");
  });
});
