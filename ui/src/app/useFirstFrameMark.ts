// Marks, in the page's performance timeline, the first frame that shows the application.
import { useEffect } from "react";

export const FIRST_FRAME_MARK = "tarvix-first-render";

export function useFirstFrameMark(): void {
  useEffect(() => {
    requestAnimationFrame(() => performance.mark(FIRST_FRAME_MARK));
  }, []);
}
