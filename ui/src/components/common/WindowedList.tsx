// A scrolled list of rows of one height that draws only the rows in view (and a few around
// them), so a list of 200,000 items costs the page what one of fifty does, beyond the items.
import { Fragment, useEffect, useLayoutEffect, useRef, useState, type ReactNode, type RefObject } from "react";
import { visibleRows } from "./visibleRows";

export interface WindowedListProps<T> {
  items: readonly T[];
  rowHeight: number;
  /** Rows drawn beyond each edge, so a quick scroll shows no gap. */
  overscan: number;
  /** The height the rows are seen in; measured from the box (the window's before layout) when not given. */
  viewHeight?: number;
  /** The row scrolled into view whenever it or the items change. */
  keepInView?: number;
  /** The row drawn at `index`, placed `top` pixels below the first. */
  renderRow: (item: T, index: number, top: number) => ReactNode;
  /** Drawn inside the scrolled box, before the rows. */
  head?: ReactNode;
  className: string;
  role: string;
  rowsClassName: string;
  rowsRole?: string;
}

function measuredHeight(box: HTMLElement | null): number {
  return box && box.clientHeight > 0 ? box.clientHeight : window.innerHeight;
}

/** The box's height, kept as the window is resized; unused while a fixed height is given. */
function useMeasuredHeight(box: RefObject<HTMLElement | null>, fixed: number | undefined): number {
  const [height, setHeight] = useState(() => window.innerHeight);
  useLayoutEffect(() => {
    if (fixed === undefined) setHeight(measuredHeight(box.current));
  }, [box, fixed]);
  useEffect(() => {
    if (fixed !== undefined) return;
    const measure = () => setHeight(measuredHeight(box.current));
    window.addEventListener("resize", measure);
    return () => window.removeEventListener("resize", measure);
  }, [box, fixed]);
  return fixed ?? height;
}

export function WindowedList<T>(props: WindowedListProps<T>) {
  const { items, rowHeight, overscan, keepInView, renderRow } = props;
  const box = useRef<HTMLDivElement>(null);
  const [scrollTop, setScrollTop] = useState(0);
  const viewHeight = useMeasuredHeight(box, props.viewHeight);

  // A shorter list than the place scrolled to has scrolled the box back by itself.
  useLayoutEffect(() => {
    const el = box.current;
    if (!el) return;
    if (keepInView !== undefined) {
      const top = keepInView * rowHeight;
      const bottom = top + rowHeight;
      if (top < el.scrollTop) el.scrollTop = top;
      else if (bottom > el.scrollTop + el.clientHeight) el.scrollTop = bottom - el.clientHeight;
    }
    setScrollTop(el.scrollTop);
  }, [keepInView, items, rowHeight]);

  const { first, last } = visibleRows({ scrollTop, viewHeight, rowHeight, count: items.length, overscan });

  return (
    <div
      className={props.className}
      role={props.role}
      ref={box}
      onScroll={(e) => setScrollTop(e.currentTarget.scrollTop)}
    >
      {props.head}
      <div className={props.rowsClassName} role={props.rowsRole} style={{ height: items.length * rowHeight }}>
        {items.slice(first, last).map((item, i) => (
          // Keyed by place, so a scroll or a new list rewrites the rows already drawn instead of making new ones.
          <Fragment key={first + i}>{renderRow(item, first + i, (first + i) * rowHeight)}</Fragment>
        ))}
      </div>
    </div>
  );
}
