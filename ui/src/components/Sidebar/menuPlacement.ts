// Where a floating menu goes so that it stays inside the window.

export const MENU_MARGIN = 8;

export interface Placement {
  left: number;
  top: number;
}

/** The menu's corner for a pointer at (x, y): moved left, or opened upward, to fit. */
export function placeMenu(
  x: number,
  y: number,
  width: number,
  height: number,
  innerWidth: number,
  innerHeight: number,
): Placement {
  let left = x;
  let top = y;
  if (x + width + MENU_MARGIN > innerWidth) left = Math.max(MENU_MARGIN, innerWidth - width - MENU_MARGIN);
  if (y + height + MENU_MARGIN > innerHeight) top = Math.max(MENU_MARGIN, y - height);
  return { left, top };
}
