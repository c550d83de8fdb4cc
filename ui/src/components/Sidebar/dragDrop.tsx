// Dragging hosts onto group rows: one pointer sensor (primary pointer, main button, 8 px
// before a drag starts), the nearest-centre rule for the target under the dragged row, and the
// scrolling of the list the row is in while the pointer is held near its top or bottom edge.
import {
  createContext,
  useCallback,
  useContext,
  useEffect,
  useMemo,
  useRef,
  useState,
  type CSSProperties,
  type PointerEvent as ReactPointerEvent,
  type ReactNode,
} from "react";

/** How far the pointer moves with the button held before a press becomes a drag. */
export const DRAG_START_DISTANCE = 8;

export interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

/** The id whose box centre lies nearest the dragged box's centre; earlier entries win ties. */
export function nearestTarget(dragged: Box, targets: Iterable<[string, Box]>): string | null {
  const cx = dragged.left + dragged.width / 2;
  const cy = dragged.top + dragged.height / 2;
  let best: string | null = null;
  let bestDistance = Infinity;
  for (const [id, box] of targets) {
    const d = Math.hypot(box.left + box.width / 2 - cx, box.top + box.height / 2 - cy);
    if (d < bestDistance) {
      best = id;
      bestDistance = d;
    }
  }
  return best;
}

/** How near the list's top or bottom edge the pointer scrolls it, and its fastest step a frame. */
export const EDGE_ZONE = 48;
export const MAX_SCROLL_STEP = 14;

/**
 * The scroll step a frame for a pointer at height y over a list from top to bottom: up near
 * the top, down near the bottom, faster nearer the edge (and past it); 0 elsewhere.
 */
export function edgeScrollStep(y: number, top: number, bottom: number): number {
  const zone = Math.min(EDGE_ZONE, (bottom - top) / 4);
  if (zone <= 0) return 0;
  const step = (depth: number) => Math.ceil(MAX_SCROLL_STEP * Math.min(1, depth / zone));
  if (y < top + zone) return -step(top + zone - y);
  if (y > bottom - zone) return step(y - (bottom - zone));
  return 0;
}

/** The nearest ancestor that scrolls vertically, or null. */
function scrollingParent(el: HTMLElement): HTMLElement | null {
  for (let p = el.parentElement; p; p = p.parentElement) {
    const overflow = getComputedStyle(p).overflowY;
    if ((overflow === "auto" || overflow === "scroll") && p.scrollHeight > p.clientHeight) return p;
  }
  return null;
}

interface DragView {
  draggingId: string | null;
  overId: string | null;
  offset: { x: number; y: number };
}

interface DragApi extends DragView {
  registerTarget: (id: string, el: HTMLElement) => () => void;
  press: (id: string, e: ReactPointerEvent<HTMLElement>) => void;
}

const idle: DragView = { draggingId: null, overId: null, offset: { x: 0, y: 0 } };
const DragContext = createContext<DragApi | null>(null);

/** Swallows the click that ends a drag, so the dragged row is not also clicked. */
function swallowNextClick(): void {
  const stop = (e: Event) => {
    e.stopPropagation();
    e.preventDefault();
  };
  window.addEventListener("click", stop, true);
  setTimeout(() => window.removeEventListener("click", stop, true), 0);
}

/** The drag-and-drop context: onDrop(draggedId, targetId) when a drag ends over a target. */
export function DragDropProvider({
  onDrop,
  children,
}: {
  onDrop: (draggedId: string, targetId: string) => void;
  children: ReactNode;
}) {
  const targets = useRef(new Map<string, HTMLElement>());
  const [view, setView] = useState<DragView>(idle);
  const dropRef = useRef(onDrop);
  dropRef.current = onDrop;
  const stopRef = useRef<(() => void) | null>(null);

  useEffect(() => () => stopRef.current?.(), []);

  const registerTarget = useCallback((id: string, el: HTMLElement) => {
    targets.current.delete(id);
    targets.current.set(id, el);
    return () => {
      if (targets.current.get(id) === el) targets.current.delete(id);
    };
  }, []);

  const press = useCallback((id: string, e: ReactPointerEvent<HTMLElement>) => {
    if (!e.isPrimary || e.button !== 0) return;
    stopRef.current?.();
    const el = e.currentTarget;
    const startX = e.clientX;
    const startY = e.clientY;
    const list = scrollingParent(el);
    const startScroll = list?.scrollTop ?? 0;
    // Fixed at the start: the dragged row, moved down, would otherwise make room to scroll into.
    const maxScroll = list ? list.scrollHeight - list.clientHeight : 0;
    let pointer = { x: startX, y: startY };
    let start: Box | null = null;
    let over: string | null = null;
    let frame = 0;

    // The target is found where the pointer is; the row itself also moves with the list.
    const update = () => {
      if (!start) return;
      const x = pointer.x - startX;
      const y = pointer.y - startY;
      const boxes: [string, Box][] = [...targets.current].map(([tid, tel]) => [tid, tel.getBoundingClientRect()]);
      over = nearestTarget({ ...start, left: start.left + x, top: start.top + y }, boxes);
      const scrolled = (list?.scrollTop ?? startScroll) - startScroll;
      setView({ draggingId: id, overId: over, offset: { x, y: y + scrolled } });
    };
    // Scrolls a frame's step while the pointer is near an edge and the list can still move.
    const scrollStep = () => {
      frame = 0;
      if (!list) return;
      const r = list.getBoundingClientRect();
      const step = edgeScrollStep(pointer.y, r.top, r.bottom);
      if (step === 0) return;
      const before = list.scrollTop;
      list.scrollTop = Math.max(0, Math.min(maxScroll, before + step));
      if (list.scrollTop === before) return;
      update();
      frame = requestAnimationFrame(scrollStep);
    };

    const move = (ev: PointerEvent) => {
      pointer = { x: ev.clientX, y: ev.clientY };
      if (!start) {
        if (Math.hypot(pointer.x - startX, pointer.y - startY) < DRAG_START_DISTANCE) return;
        const r = el.getBoundingClientRect();
        start = { left: r.left, top: r.top, width: r.width, height: r.height };
      }
      update();
      if (!frame) frame = requestAnimationFrame(scrollStep);
    };
    const up = () => {
      const dragged = start !== null;
      stop();
      if (!dragged) return;
      swallowNextClick();
      if (over !== null && over !== id) dropRef.current(id, over);
    };
    const stop = () => {
      cancelAnimationFrame(frame);
      frame = 0;
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", up);
      window.removeEventListener("pointercancel", stop);
      stopRef.current = null;
      setView(idle);
    };
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", up);
    window.addEventListener("pointercancel", stop);
    stopRef.current = stop;
  }, []);

  const api = useMemo(() => ({ ...view, registerTarget, press }), [view, registerTarget, press]);
  return <DragContext.Provider value={api}>{children}</DragContext.Provider>;
}

function useDrag(): DragApi {
  const api = useContext(DragContext);
  if (!api) throw new Error("drag and drop used outside its provider");
  return api;
}

/** Makes the element a drop target keyed by id; answers whether it is the current target. */
export function useDropTarget(id: string): { ref: (el: HTMLElement | null) => void; isOver: boolean } {
  const { registerTarget, overId, draggingId } = useDrag();
  const cleanup = useRef<(() => void) | null>(null);
  const ref = useCallback(
    (el: HTMLElement | null) => {
      cleanup.current?.();
      cleanup.current = el ? registerTarget(id, el) : null;
    },
    [id, registerTarget],
  );
  return { ref, isOver: draggingId !== null && overId === id };
}

/** Makes the element the drag handle of id; answers its pointer handler and drag style. */
export function useDraggable(id: string): {
  onPointerDown: (e: ReactPointerEvent<HTMLElement>) => void;
  dragging: boolean;
  style: CSSProperties | undefined;
} {
  const { press, draggingId, offset } = useDrag();
  const dragging = draggingId === id;
  return {
    onPointerDown: (e) => press(id, e),
    dragging,
    style: dragging ? { transform: `translate3d(${offset.x}px, ${offset.y}px, 0)` } : undefined,
  };
}
