// Links meant for another window go to the system's browser through the opener; the main
// view stays on the application.
import { mkdirSync, readFileSync, writeFileSync, chmodSync, existsSync } from "node:fs";
import path from "node:path";
import { equal, equalDeep } from "../assert.mjs";
import { Page } from "../page.mjs";

// A stand-in for the desktop's default browser: it writes down each address it is given.
function installRecordingBrowser(desktop) {
  const opened = path.join(desktop.dir, "opened.txt");
  const script = path.join(desktop.dir, "record-url");
  writeFileSync(script, `#!/bin/sh\necho "$1" >> "${opened}"\n`);
  chmodSync(script, 0o755);
  const apps = path.join(desktop.env.XDG_DATA_HOME, "applications");
  mkdirSync(apps, { recursive: true });
  const lines = (file, ...text) => writeFileSync(file, text.map((t) => `${t}\n`).join(""));
  lines(path.join(apps, "e2e-browser.desktop"), "[Desktop Entry]", "Type=Application", "Name=Recording Browser",
    `Exec=${script} %u`, "MimeType=x-scheme-handler/http;x-scheme-handler/https;");
  const config = path.join(desktop.env.HOME, ".config");
  mkdirSync(config, { recursive: true });
  lines(path.join(config, "mimeapps.list"), "[Default Applications]",
    "x-scheme-handler/http=e2e-browser.desktop", "x-scheme-handler/https=e2e-browser.desktop");
  return () => (existsSync(opened) ? readFileSync(opened, "utf8").trim().split("\n") : []);
}

// Two links as a screen might draw them: one for a new window, one plain.
const addLinks = (session) =>
  session.execute(`
    const box = document.createElement("div");
    box.style.cssText = "position:fixed;top:40px;left:400px;z-index:99999;background:#fff;padding:8px";
    box.innerHTML = '<a id="e2e-new" target="_blank" href="https://example.test/new">new window</a> ' +
      '<a id="e2e-plain" href="https://example.test/plain">plain</a>';
    document.body.append(box);`);

const mainView = (session) =>
  session.execute('return [location.href, document.getElementById("root").childElementCount > 0];');

export const cases = {
  async "a new-window link and a Ctrl-click open in the system's browser; the window stays"({ session, desktop }) {
    const opened = installRecordingBrowser(desktop);
    const page = new Page(session);
    await page.text("Quick Connection", "label");
    await addLinks(session);
    await page.click(await page.css("#e2e-new"));
    await page.until(async () => opened().length === 1, "the browser to be asked");
    await page.ctrlClick(await page.css("#e2e-plain"));
    await page.until(async () => opened().length === 2, "the browser to be asked again");
    equalDeep(opened(), ["https://example.test/new", "https://example.test/plain"]);
    equalDeep(await mainView(session), ["tarvix://localhost/", true]);
    equal((await session.cmd("GET", "/window/handles")).length, 1);
  },
};
