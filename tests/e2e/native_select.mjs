// A <select> of the real window picked as a person does: by a click on the option the driver
// chooses, with the test display's arrow keys while it has the keyboard, or in the system's
// popup list that a click of the test display's pointer opens, by a click on the option's row.
import { execFileSync } from "node:child_process";
import { screenBox } from "./screen.mjs";

function xdotool(desktop, args) {
  return execFileSync("xdotool", args, {
    env: { ...process.env, DISPLAY: `:${desktop.display}` },
    encoding: "utf8",
  });
}

/** The ids of the top-level windows of the test display that are mapped now: the popup list
 *  is one of its own. */
function shownWindows(desktop) {
  const children = execFileSync("xwininfo", ["-root", "-children", "-display", `:${desktop.display}`], {
    encoding: "utf8",
  });
  return [...children.matchAll(/^\s+(0x[0-9a-f]+) /gm)]
    .map((m) => m[1])
    .filter((id) => {
      try {
        return /Map State: IsViewable/.test(
          execFileSync("xwininfo", ["-id", id, "-display", `:${desktop.display}`], { encoding: "utf8" }),
        );
      } catch {
        return false;
      }
    });
}

/** Picks the option of `value` in the select found by `css`, in one of the ways `how` names. */
export async function pickOption(page, desktop, css, value, how) {
  const options = await page.session.execute(
    "return [...document.querySelector(arguments[0]).options].map((o) => o.value);",
    [css],
  );
  const current = await page.session.execute("return document.querySelector(arguments[0]).selectedIndex;", [css]);
  const target = options.indexOf(value);
  if (target < 0) throw new Error(`no option ${value} in ${css}`);
  const steps = target - current;
  if (how === "option") {
    await page.clickCss(`${css} option[value="${value}"]`);
  } else if (how === "keys") {
    // The test display's keyboard, as a person's: the driver's keys are drawn as they should be.
    for (let i = 0; i < Math.abs(steps); i++) xdotool(desktop, ["key", steps > 0 ? "Down" : "Up"]);
  } else if (how === "popup") {
    // The test display's pointer, as a person's: the driver's click opens no list.
    const box = await screenBox(desktop, page.session, await page.css(css));
    const before = new Set(shownWindows(desktop));
    const x = box.x + Math.floor(box.width / 2);
    const y = box.y + Math.floor(box.height / 2);
    xdotool(desktop, ["mousemove", "--sync", String(x), String(y)]);
    xdotool(desktop, ["click", "1"]);
    let list = "";
    await page.until(async () => {
      list = shownWindows(desktop).find((id) => !before.has(id)) ?? "";
      return list !== "";
    }, "the select's popup list");
    // One row an option: a click on the target's row takes it.
    const info = execFileSync("xwininfo", ["-id", list, "-display", `:${desktop.display}`], { encoding: "utf8" });
    const [left, top, width, height] = ["Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"].map(
      (key) => Number(info.match(new RegExp(`${key}:\\s+(-?\\d+)`))[1]),
    );
    const row = height / options.length;
    const at = [left + Math.floor(width / 2), top + Math.floor(row * (target + 0.5))].map(String);
    xdotool(desktop, ["mousemove", "--sync", ...at]);
    xdotool(desktop, ["click", "1"]);
    await page.until(async () => !shownWindows(desktop).includes(list), "the popup list to close");
  } else {
    throw new Error(`no way to pick called ${how}`);
  }
}
