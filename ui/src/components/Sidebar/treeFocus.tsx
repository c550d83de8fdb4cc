// The host tree's focus: one row at a time is reached with Tab (the last one focused), and the
// arrow keys move the focus between the drawn rows or open and close groups.
import {
  createContext,
  useCallback,
  useContext,
  useMemo,
  useRef,
  useState,
  type KeyboardEvent,
  type ReactNode,
} from "react";
import { useHostStore } from "../../stores/hostStore";
import { tabStop, treeMove, visibleRows } from "./treeKeys";

interface TreeFocus {
  tabStop: string | null;
  focused: (rowKey: string) => void;
}

const TreeFocusContext = createContext<TreeFocus>({ tabStop: null, focused: () => undefined });

/** The tree's container: role "tree", the arrow keys, and the row that Tab reaches. */
export function TreeKeyboard({ children }: { children: ReactNode }) {
  const tree = useHostStore((s) => s.tree);
  const expanded = useHostStore((s) => s.expandedGroups);
  const rows = useMemo(() => visibleRows(tree, expanded), [tree, expanded]);
  const [lastFocused, setLastFocused] = useState<string | null>(null);
  const box = useRef<HTMLDivElement>(null);

  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    // Keys of a row itself, not of a button or menu drawn inside it.
    const from = (e.target as HTMLElement).dataset.rowKey;
    if (!from || e.altKey || e.ctrlKey || e.metaKey || e.shiftKey) return;
    const move = treeMove(rows, from, e.key);
    if (!move) return;
    e.preventDefault();
    if ("toggle" in move) useHostStore.getState().toggleGroup(move.toggle);
    else box.current?.querySelector<HTMLElement>(`[data-row-key="${CSS.escape(move.focus)}"]`)?.focus();
  };

  const focused = useCallback((rowKey: string) => setLastFocused(rowKey), []);
  const value = useMemo(() => ({ tabStop: tabStop(rows, lastFocused), focused }), [rows, lastFocused, focused]);
  return (
    <TreeFocusContext.Provider value={value}>
      <div ref={box} className="host-tree" role="tree" aria-label="Hosts" onKeyDown={onKeyDown}>
        {children}
      </div>
    </TreeFocusContext.Provider>
  );
}

/** A row's part in the tree's focus: its key, whether Tab reaches it, and its focus handler. */
export function useTreeRow(rowKey: string) {
  const { tabStop: stop, focused } = useContext(TreeFocusContext);
  return {
    "data-row-key": rowKey,
    tabIndex: stop === rowKey ? 0 : -1,
    onFocus: (e: { target: EventTarget; currentTarget: EventTarget }) => {
      if (e.target === e.currentTarget) focused(rowKey);
    },
  };
}
