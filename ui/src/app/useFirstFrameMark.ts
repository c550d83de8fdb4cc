// Marks, in the page's performance timeline, the first frame that shows the application.
import { useLayoutEffect } from "react";

export const FIRST_FRAME_MARK = "tarvix-first-render";

export function useFirstFrameMark(): void {
  // Asked for once the application is in the document, so the callback runs in the rendering
  // step of the frame that paints it.
  useLayoutEffect(() => {
    requestAnimationFrame(() => performance.mark(FIRST_FRAME_MARK));
  }, []);
}
