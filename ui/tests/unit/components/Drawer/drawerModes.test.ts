// The drawer's registry: the heading of each mode.
import "../../support/mediaQuery";
import { describe, expect, it } from "vitest";
import { drawerTitle } from "../../../../src/components/Drawer/drawerModes";

describe("drawer", () => {
  it.each([
    ["add-host", null, "Add Host"],
    ["edit-host", { hostId: "h" }, "Edit Host"],
    ["add-group", null, "New Group"],
    ["edit-group", { groupId: "g" }, "Edit Group"],
    ["user-profile", null, "My Account"],
    ["auth", null, "Sign In"],
    ["join-session", null, "Live Pair Debugging"],
    ["snippets", null, "Snippets"],
    ["about", null, "About Tarvix"],
    ["keys", null, "SSH Key Vault"],
    ["edit-file", { filePath: "/etc/nginx/nginx.conf" }, "Edit nginx.conf"],
    ["edit-file", { filePath: "" }, "Edit File"],
    ["edit-file", null, "Edit File"],
    ["something-else", null, ""],
    [null, null, ""],
  ])("mode %s with %j is titled %j", (mode, data, title) => {
    expect(drawerTitle(mode, data)).toBe(title);
  });
});
