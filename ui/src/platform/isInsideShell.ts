// Whether the page runs inside the desktop shell or in a plain browser.
import { hasBridge } from "../ipc/bridge";

/** True when the window shell's call bridge is present on the page's window object. */
export function isInsideShell(): boolean {
  return hasBridge();
}
