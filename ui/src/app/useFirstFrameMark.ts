// Marks, in the page's performance timeline, the first frame that shows the application, and
// tells what waits for that frame.
import { useEffect, useLayoutEffect, useState } from "react";

export const FIRST_FRAME_MARK = "tarvix-first-render";

export function useFirstFrameMark(): void {
  // Asked for once the application is in the document, so the callback runs in the rendering
  // step of the frame that paints it.
  useLayoutEffect(() => {
    requestAnimationFrame(() => performance.mark(FIRST_FRAME_MARK));
  }, []);
}

/** False until the frame after the first one with the application has begun: what is not on
 *  the first screen is loaded and drawn from then on. */
export function useFirstFrameDrawn(): boolean {
  const [drawn, setDrawn] = useState(false);
  useEffect(() => {
    let live = true;
    requestAnimationFrame(() => setTimeout(() => live && setDrawn(true)));
    return () => {
      live = false;
    };
  }, []);
  return drawn;
}
