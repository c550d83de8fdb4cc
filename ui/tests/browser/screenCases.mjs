// Screen cases in the real browser: the command palette, the snippets panel and the remote
// file editor, typed into and clicked as a person does, against the scripted bridge.
import { deepStrictEqual as equalDeep, strictEqual as equal, ok } from "node:assert/strict";
import { T, group, host } from "../shared/records.mjs";

const snippet = (id, name, command) => ({
  id,
  name,
  command,
  tags: [],
  created_at: T,
  updated_at: T,
  deleted_at: null,
});
const session = (id) => ({
  id,
  host_id: "h",
  hostname: "h",
  name: id,
  status: "connected",
  require_biometrics: false,
  tunnel_type: "none",
  error: null,
});

async function openHarness({ page, origin }) {
  await page.goto(origin + "/harness/");
  await page.waitForFunction(() => !!window.__harness);
}

const calls = (page, cmd) => page.evaluate((c) => window.__calls.filter((x) => x.cmd === c).map((x) => x.args), cmd);
const bytes = (text) => [...new TextEncoder().encode(text)];

async function palette(ctx, hosts, snippets = [], activeSessionId = null) {
  const { page } = ctx;
  await openHarness(ctx);
  await page.evaluate(
    ({ hosts, snippets, activeSessionId, tree }) => {
      window.__harness.hosts.setState({ tree: [{ group: tree, children: [], hosts }] });
      window.__harness.snippets.setState({ snippets });
      window.__harness.workspace.setState({ activeSessionId });
      window.__harness.mountScreen("CommandPalette");
      window.__harness.ui.getState().setPaletteOpen(true);
    },
    { hosts, snippets, activeSessionId, tree: group("g1", T, { name: "g1" }) },
  );
  await page.waitForFunction(() => document.activeElement?.placeholder === "Search hosts by name or hostname...");
}

const highlighted = (page) => page.$eval(".palette-row.highlighted .palette-row-name", (e) => e.textContent);

async function fileEditor(ctx, content, path = "/srv/site.conf") {
  const { page } = ctx;
  await openHarness(ctx);
  await page.evaluate((content) => {
    window.__answers.sftp_read_file = content;
  }, content);
  await page.evaluate(
    (path) =>
      window.__harness.mountScreen(
        "FileEditor",
        { sessionId: "s1", filePath: path, callbacks: ["onSaved", "onCancel"] },
        "position:fixed;top:0;right:0;width:420px;height:760px;display:flex;flex-direction:column",
      ),
    path,
  );
  await page.waitForSelector(".cm-content");
}

export const cases = {
  async "palette: typed letters filter, arrows move the highlight, Enter connects to the host"(ctx) {
    const { page } = ctx;
    await palette(
      ctx,
      [host("h1", T, { name: "web-1" }), host("h2", T, { name: "web-2" }), host("h3", T, { name: "db" })],
      [snippet("s1", "web logs", "tail -f log")],
    );
    await page.evaluate(() => {
      window.__answers.connect_ssh = {
        id: "new",
        host_id: "h2",
        hostname: "h2.example.test",
        name: "web-2",
        status: "connecting",
        require_biometrics: false,
        tunnel_type: "none",
      };
    });
    await page.keyboard.type("WEB");
    equalDeep(await page.$$eval(".palette-row-name", (els) => els.map((e) => e.textContent)), [
      "web-1",
      "web-2",
      "web logs",
    ]);
    await page.keyboard.press("ArrowDown");
    equal(await highlighted(page), "web-2");
    await page.keyboard.press("Enter");
    await page.waitForFunction(() => !document.querySelector(".palette-panel"));
    equalDeep(await calls(page, "connect_ssh"), [{ hostId: "h2" }]);
    equal(await page.evaluate(() => window.__harness.workspace.getState().activeSessionId), "new");
  },

  async "palette: drawn over everything, centred, 20 % from the top, 500 px wide"(ctx) {
    const { page } = ctx;
    await palette(ctx, [host("h1", T, { name: "web" })]);
    // Measured once the opening animation (a slight scale) has ended.
    await page.evaluate(() =>
      Promise.all(
        document
          .querySelector(".palette-panel")
          .getAnimations()
          .map((a) => a.finished),
      ),
    );
    const look = await page.evaluate(() => {
      const backdrop = getComputedStyle(document.querySelector(".palette-backdrop"));
      const panel = document.querySelector(".palette-panel");
      const box = panel.getBoundingClientRect();
      return {
        backdrop: [backdrop.zIndex, backdrop.backgroundColor],
        panel: getComputedStyle(panel).zIndex,
        top: box.top,
        left: box.left,
        width: box.width,
      };
    });
    equalDeep(look, { backdrop: ["100", "rgba(0, 0, 0, 0.6)"], panel: "101", top: 160, left: 350, width: 500 });
    await page.setViewportSize({ width: 400, height: 600 });
    equal(await page.$eval(".palette-panel", (p) => p.getBoundingClientRect().width), 360);
  },

  async "palette: the highlight scrolls into view in a long list, a new query lists from the top, and a click on the backdrop closes"(
    ctx,
  ) {
    const { page } = ctx;
    const many = Array.from({ length: 300 }, (_, i) => host(`h${i}`, T, { name: `host-${i}` }));
    await palette(ctx, many);
    for (let i = 0; i < 40; i++) await page.keyboard.press("ArrowDown");
    equal(await highlighted(page), "host-40");
    const seen = await page.evaluate(() => {
      const list = document.querySelector(".palette-list").getBoundingClientRect();
      const row = document.querySelector(".palette-row.highlighted").getBoundingClientRect();
      return {
        inside: row.top >= list.top && row.bottom <= list.bottom,
        height: list.height,
        drawn: document.querySelectorAll(".palette-row").length,
      };
    });
    equalDeep([seen.inside, seen.height], [true, 320]);
    ok(seen.drawn < 30, `${seen.drawn} rows drawn`);
    await page.mouse.move(20, 20);
    equal(await highlighted(page), "host-40");
    await page.keyboard.type("host-29");
    const names = Array.from({ length: 10 }, (_, i) => `host-29${i}`);
    equalDeep(
      await page.evaluate(() => ({
        top: document.querySelector(".palette-list").scrollTop,
        drawn: [...document.querySelectorAll(".palette-row-name")].map((e) => e.textContent),
      })),
      { top: 0, drawn: ["host-29", ...names] },
    );
    equal(await highlighted(page), "host-29");
    await page.mouse.click(20, 20);
    await page.waitForFunction(() => !document.querySelector(".palette-panel"));
    equal(await page.evaluate(() => window.__harness.ui.getState().paletteOpen), false);
  },

  async "palette: a clicked snippet row runs in the active terminal; the hint shows on hover"(ctx) {
    const { page } = ctx;
    await palette(ctx, [], [snippet("s1", "list", "ls -la")], "sess-1");
    await page.evaluate(() => window.__harness.sessions.setState({ sessions: {} }));
    const hint = () => page.$eval(".palette-row-hint", (e) => [e.textContent, getComputedStyle(e).visibility]);
    equalDeep(await hint(), ["⏎ Run", "hidden"]);
    await page.hover(".palette-row");
    equalDeep(await hint(), ["⏎ Run", "visible"]);
    await page.click(".palette-row");
    equalDeep(await calls(page, "send_terminal_input"), [{ sessionId: "sess-1", data: bytes("ls -la\n") }]);
  },

  async "snippets panel: a snippet created in the form runs in the active terminal"(ctx) {
    const { page } = ctx;
    await openHarness(ctx);
    await page.evaluate((s) => {
      window.__harness.sessions.setState({ sessions: { a: s } });
      window.__harness.workspace.setState({ activeSessionId: "a" });
      window.__harness.mountScreen("SnippetsPanel", {}, "position:fixed;top:0;right:0;width:380px;padding:20px");
    }, session("a"));
    await page.click("text=Create Snippet");
    equal(await page.evaluate(() => document.activeElement.placeholder), "e.g. Restart Nginx");
    await page.keyboard.type("Disk usage");
    await page.click('textarea[placeholder="sudo systemctl restart nginx"]');
    await page.keyboard.type("df -h /");
    await page.click("text=Save Snippet");
    await page.waitForSelector(".snippet-card");
    const run = 'button[title="Run in active terminal"]';
    equal(await page.$eval(".snippet-actions", (e) => getComputedStyle(e).opacity), "0");
    await page.hover(".snippet-card");
    await page.waitForFunction(() => getComputedStyle(document.querySelector(".snippet-actions")).opacity === "1");
    await page.click(run);
    equalDeep(await calls(page, "send_terminal_input"), [{ sessionId: "a", data: bytes("df -h /\n") }]);
    await page.waitForSelector(`${run} [data-icon="check"]`);
    equal(await page.$eval(".snippet-command", (e) => getComputedStyle(e).userSelect), "all");
  },

  async "file editor: typing, Tab and Ctrl+S write the CRLF file back with CRLF and close"(ctx) {
    const { page } = ctx;
    await fileEditor(ctx, "server {\r\n  listen 80;\r\n}");
    await page.click(".cm-line >> nth=1");
    await page.keyboard.press("End");
    await page.keyboard.press("Enter");
    await page.keyboard.type("root /srv;");
    await page.keyboard.press("Home");
    await page.keyboard.press("Tab");
    equal(await page.$eval(".editor-status", (e) => e.textContent), "41 chars | 4 linesLn 3, Col 5");
    await page.keyboard.press("Control+Shift+S");
    // Keys are handled in order: once the next one has moved the cursor, this one has been handled.
    await page.keyboard.press("End");
    await page.waitForFunction(() => document.querySelector(".editor-status")?.textContent?.endsWith("Ln 3, Col 15"));
    equalDeep(await calls(page, "sftp_write_file"), []);
    await page.keyboard.press("Control+s");
    await page.waitForFunction(() => window.__harness.called.includes("onSaved"));
    equalDeep(await calls(page, "sftp_write_file"), [
      { sessionId: "s1", remote: "/srv/site.conf", content: "server {\r\n  listen 80;\r\n    root /srv;\r\n}" },
    ]);
  },

  async "file editor: a refused save shows the backend's text and keeps the edit"(ctx) {
    const { page } = ctx;
    await fileEditor(ctx, "x = 1\n", "/opt/app.py");
    await page.evaluate(() => {
      window.__answers.sftp_write_file = { reject: "Failed to open remote file for writing: Permission denied" };
    });
    equal(await page.$eval(".editor-language", (e) => e.textContent), "Python");
    ok((await page.$$(".cm-content .tok-keyword, .cm-content span[class]")).length > 0, "highlighted");
    await page.click(".cm-line");
    await page.keyboard.press("End");
    await page.keyboard.type("0");
    await page.click("text=Save Changes");
    await page.waitForSelector(".editor-error");
    equal(
      await page.$eval(".editor-error", (e) => e.textContent),
      "Failed to save file: Failed to open remote file for writing: Permission denied",
    );
    equal(await page.evaluate(() => window.__harness.called.length), 0);
    equal(await page.$eval(".cm-line", (e) => e.textContent), "x = 10");
  },

  async "file editor: dark by default with the stock palette, white in the light theme"(ctx) {
    const { page } = ctx;
    await page.emulateMedia({ colorScheme: "dark" });
    await fileEditor(ctx, "a");
    const background = () => page.$eval(".cm-editor", (e) => getComputedStyle(e).backgroundColor);
    equal(await background(), "rgb(40, 44, 52)");
    equal(await page.$eval(".cm-content", (e) => getComputedStyle(e).fontSize), "12px");
    await page.evaluate(() => window.__harness.ui.getState().setTheme("light"));
    await page.waitForFunction(
      () => getComputedStyle(document.querySelector(".cm-editor")).backgroundColor === "rgb(255, 255, 255)",
    );
  },
};
