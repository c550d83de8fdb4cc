// The real window's size, as a person drags it.
import { sleep } from "./webdriver.mjs";

/** The window's position and size. */
export function windowRect(session) {
  return session.cmd("GET", "/window/rect");
}

/** Asks for a size; the window's size once it is the one asked for (or its least), else after 10 s. */
export async function resizeTo(session, width, height) {
  await session.cmd("POST", "/window/rect", { width, height }).catch(() => {});
  const wanted = [Math.max(width, 900), Math.max(height, 600)];
  let rect = await windowRect(session);
  for (const end = Date.now() + 10000; Date.now() < end && (rect.width !== wanted[0] || rect.height !== wanted[1]);) {
    await sleep(100);
    rect = await windowRect(session);
  }
  return rect;
}
