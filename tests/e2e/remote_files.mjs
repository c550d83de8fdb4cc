// Remote files as the end-to-end cases use them: written into a folder of the login user's
// home on the loopback server, and opened in the editor from the SFTP panel's menu.
import { execFileSync } from "node:child_process";
import { writeFileSync } from "node:fs";
import path from "node:path";
import { SSH_USER } from "./sshd.mjs";

/** Writes a file of the login user into `folder`; answers its path. */
export function remoteFile(folder, name, content, mode = 0o644) {
  const file = path.join(folder, name);
  writeFileSync(file, content);
  execFileSync("chown", [`${SSH_USER}:${SSH_USER}`, file]);
  execFileSync("chmod", [mode.toString(8), file]);
  return file;
}

/** Opens the file of `folder` (in the login user's home) in the editor from the SFTP panel's menu. */
export async function openInEditor(page, folder, name) {
  if ((await page.all(".sftp-panel")).length === 0) await page.clickCss('[title="Toggle SFTP Panel"]');
  const shownPath = () =>
    page.session.execute('return document.querySelector(".sftp-path-text")?.textContent ?? null;');
  if ((await shownPath()) !== folder) {
    await page.clickText("home", "span");
    await page.clickText(SSH_USER, "span");
    await page.clickText(path.basename(folder), "span");
    // Refresh lists the folder shown: clicked before the new folder is listed, it lists the last one.
    await page.until(async () => (await shownPath()) === folder, `the panel to show ${folder}`);
  }
  // The file was written after the folder was listed.
  await page.clickCss('[title="Refresh"]');
  await page.rightClick(await page.text(name, "span"));
  await page.clickText("Edit File", "button");
  await page.css(".editor-frame");
}
