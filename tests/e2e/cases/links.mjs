// Links meant for another window go to the system's browser through the opener; the main
// view stays on the application.
import { mkdirSync, readFileSync, writeFileSync, chmodSync, existsSync } from "node:fs";
import path from "node:path";
import { equal, equalDeep } from "../assert.mjs";
import { Page } from "../page.mjs";
import { sleep } from "../webdriver.mjs";

// A stand-in for the desktop's default browser: it writes down each address it is given.
function installRecordingBrowser(desktop) {
  const opened = path.join(desktop.dir, "opened.txt");
  const script = path.join(desktop.dir, "record-url");
  writeFileSync(script, `#!/bin/sh\necho "$1" >> "${opened}"\n`);
  chmodSync(script, 0o755);
  const apps = path.join(desktop.env.XDG_DATA_HOME, "applications");
  mkdirSync(apps, { recursive: true });
  const lines = (file, ...text) => writeFileSync(file, text.map((t) => `${t}\n`).join(""));
  lines(
    path.join(apps, "e2e-browser.desktop"),
    "[Desktop Entry]",
    "Type=Application",
    "Name=Recording Browser",
    `Exec=${script} %u`,
    "MimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;",
  );
  const config = path.join(desktop.env.HOME, ".config");
  mkdirSync(config, { recursive: true });
  lines(
    path.join(config, "mimeapps.list"),
    "[Default Applications]",
    "x-scheme-handler/http=e2e-browser.desktop",
    "x-scheme-handler/https=e2e-browser.desktop",
    "x-scheme-handler/mailto=e2e-browser.desktop",
  );
  return () => (existsSync(opened) ? readFileSync(opened, "utf8").trim().split("\n") : []);
}

// Links as a screen might draw them, [id, href, opens in a new window], in a box of their own.
const addLinks = (session, links) =>
  session.execute(
    `const box = document.createElement("div");
    box.style.cssText = "position:fixed;top:40px;left:400px;z-index:99999;background:#fff;padding:8px;display:grid";
    for (const [id, href, newWindow] of arguments[0]) {
      const a = document.createElement("a");
      a.id = id;
      a.href = href;
      if (newWindow) a.target = "_blank";
      a.textContent = id;
      box.append(a);
    }
    document.getElementById("e2e-links")?.remove();
    box.id = "e2e-links";
    document.body.append(box);`,
    [links],
  );

const mainView = (session) =>
  session.execute('return [location.href, document.getElementById("root").childElementCount > 0];');

export const cases = {
  async "a new-window link and a Ctrl-click open in the system's browser; the window stays"({ session, desktop }) {
    const opened = installRecordingBrowser(desktop);
    const page = new Page(session);
    await page.text("Quick Connection", "label");
    await addLinks(session, [
      ["e2e-new", "https://example.test/new", true],
      ["e2e-plain", "https://example.test/plain", false],
    ]);
    await page.click(await page.css("#e2e-new"));
    await page.until(async () => opened().length === 1, "the browser to be asked");
    await page.ctrlClick(await page.css("#e2e-plain"));
    await page.until(async () => opened().length === 2, "the browser to be asked again");
    equalDeep(opened(), ["https://example.test/new", "https://example.test/plain"]);
    equalDeep(await mainView(session), ["tarvix://localhost/", true]);
    equal((await session.cmd("GET", "/window/handles")).length, 1);
  },

  async "links carrying user info or an attachment, and new windows at a file, are refused; the window lives on"({
    session,
    desktop,
  }) {
    const opened = installRecordingBrowser(desktop);
    const before = opened().length;
    const page = new Page(session);
    const refused = [
      ["e2e-password", "https://user:secret@example.test/", true],
      ["e2e-at", "http://example.com@evil.test/", true],
      ["e2e-encoded-at", "https://example.com%40evil.test/", true],
      ["e2e-attach", "mailto:someone@example.test?attach=/etc/passwd", true],
      ["e2e-attach-case", "mailto:someone@example.test?subject=hi&ATTACHMENT=%2Fetc%2Fpasswd", true],
      ["e2e-attach-encoded", "mailto:someone@example.test?subject=hi%26%61ttach%3D/etc/passwd", true],
      ["e2e-file", "file:///etc/passwd", true],
      ["e2e-file-ctrl", "file:///etc/passwd", false],
    ];
    await addLinks(session, [...refused, ["e2e-mail", "mailto:someone@example.test?subject=hi", true]]);
    // A form sent to a new window at a file, and a middle click on a file link.
    await session.execute(`document.getElementById("e2e-links").insertAdjacentHTML("beforeend",
      '<form action="file:///etc/passwd" target="_blank"><button id="e2e-form">send</button></form>');`);
    const middle = [
      { type: "pointerDown", button: 1 },
      { type: "pointerUp", button: 1 },
    ];
    const clicks = [
      ...refused.map(([id, , newWindow]) => [id, (el) => (newWindow ? page.click(el) : page.ctrlClick(el))]),
      ["e2e-form", (el) => page.click(el)],
      ["e2e-file", (el) => page.pointer(el, middle)],
    ];
    for (const [id, click] of clicks) {
      await click(await page.css(`#${id}`)).catch((e) => {
        throw new Error(`the click on ${id} failed: ${e.message}`);
      });
    }
    await page.click(await page.css("#e2e-mail"));
    const mail = "mailto:someone@example.test?subject=hi";
    await page.until(async () => opened().includes(mail), "the mail link to be opened");
    await sleep(500);
    equalDeep(opened().slice(before), [mail]);
    // The page is alive and answers: its view is still the application, in one window.
    equalDeep(await mainView(session), ["tarvix://localhost/", true]);
    equal((await session.cmd("GET", "/window/handles")).length, 1);
    equal(
      (await session.invoke("authenticate_biometrics_desktop", { reason: "e2e" })).error,
      "Desktop biometric authentication is only supported on macOS.",
    );
    // And it still takes typing.
    const host = await page.css("#quick-host");
    await page.click(host);
    await page.fill(host, "still-alive.example");
    equal(await page.property(host, "value"), "still-alive.example");
  },
};
