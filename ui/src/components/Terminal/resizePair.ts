// The sizes of a split while its divider between children i and i+1 is dragged.

export const MIN_PANE_PERCENT = 10;

/** Sizes at the press with `delta` points moved from child i+1 to child i, each kept at 10 or more. */
export function resizePair(atPress: readonly number[], i: number, delta: number): number[] {
  const sizes = [...atPress];
  const sum = atPress[i] + atPress[i + 1];
  let first = atPress[i] + delta;
  let second = atPress[i + 1] - delta;
  if (first < MIN_PANE_PERCENT) {
    first = MIN_PANE_PERCENT;
    second = sum - MIN_PANE_PERCENT;
  } else if (second < MIN_PANE_PERCENT) {
    second = MIN_PANE_PERCENT;
    first = sum - MIN_PANE_PERCENT;
  }
  sizes[i] = first;
  sizes[i + 1] = second;
  return sizes;
}
