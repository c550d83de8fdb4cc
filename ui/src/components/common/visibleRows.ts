// The part of a list of rows of one height that a scrolled box shows, for lists that draw only that.

export interface RowWindow {
  scrollTop: number;
  viewHeight: number;
  rowHeight: number;
  count: number;
  /** Rows drawn beyond each edge, so a quick scroll shows no gap. */
  overscan: number;
}

/** The indexes [first, last) of the rows to draw. */
export function visibleRows({ scrollTop, viewHeight, rowHeight, count, overscan }: RowWindow) {
  const first = Math.max(0, Math.floor(scrollTop / rowHeight) - overscan);
  const last = Math.min(count, Math.ceil((scrollTop + viewHeight) / rowHeight) + overscan);
  return { first, last };
}
