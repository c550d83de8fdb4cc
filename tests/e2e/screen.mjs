// What the test display shows of an element of the real window, read from the X server.
import { execFileSync } from "node:child_process";

/** The element's box on the screen, less `inset` pixels on every side (and `right` more on the right). */
export async function screenBox(desktop, session, el, { inset = 0, right = 0 } = {}) {
  const [wx, wy, wh, innerHeight, box] = await session.execute(
    `const r = arguments[0].getBoundingClientRect();
     return [window.screenX, window.screenY, window.outerHeight, window.innerHeight, [r.x, r.y, r.width, r.height]];`,
    [el],
  );
  const [x, y, w, h] = box.map(Math.round);
  return {
    x: Math.max(wx, 0) + x + inset,
    y: Math.max(wy, 0) + (wh - innerHeight) + y + inset,
    width: w - 2 * inset - right,
    height: h - 2 * inset,
  };
}

/** The pixels of a screen box as RGB bytes. */
export function screenPixels(desktop, { x, y, width, height }) {
  return execFileSync(
    "import",
    [
      "-display",
      `:${desktop.display}`,
      "-window",
      "root",
      "-crop",
      `${width}x${height}+${x}+${y}`,
      "-depth",
      "8",
      "rgb:-",
    ],
    { maxBuffer: 64 << 20 },
  );
}

/** Saves the whole screen as a PNG (for looking at a failure). */
export function saveScreen(desktop, file) {
  execFileSync("import", ["-display", `:${desktop.display}`, "-window", "root", file]);
}
