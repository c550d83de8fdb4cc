// The keyboard search over hosts and snippets, drawn over the middle of the window.
import { memo, useCallback, useEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import { useHostStore } from "../../stores/hostStore";
import { useSessionStore } from "../../stores/sessionStore";
import { useSnippetStore } from "../../stores/snippetStore";
import { useUIStore } from "../../stores/uiStore";
import { useWorkspaceStore } from "../../stores/workspaceStore";
import { Icon } from "../common/icons";
import { WindowedList } from "../common/WindowedList";
import { runInActiveTerminal } from "../Snippets/runInActiveTerminal";
import { PaletteSearch, searchableItems, type PaletteItem } from "./paletteItems";
import "./Palette.css";

/** Every row has this height, so only the rows in view need drawing. */
export const PALETTE_ROW_HEIGHT = 48;
const LIST_MAX_HEIGHT = 320;
const OVERSCAN_ROWS = 4;
const FOCUS_DELAY_MS = 50;

/** Draws nothing while closed; each opening starts with an empty query. */
export function CommandPalette() {
  const open = useUIStore((s) => s.paletteOpen);
  return open ? <OpenPalette /> : null;
}

function OpenPalette() {
  const setPaletteOpen = useUIStore((s) => s.setPaletteOpen);
  const tree = useHostStore((s) => s.tree);
  const snippets = useSnippetStore((s) => s.snippets);
  const sessionActive = useWorkspaceStore((s) => s.activeSessionId !== null);
  const [query, setQuery] = useState("");
  const [highlight, setHighlight] = useState(0);
  const field = useRef<HTMLInputElement>(null);

  const search = useMemo(() => new PaletteSearch(searchableItems(tree, snippets)), [tree, snippets]);
  const shown = useMemo(() => search.shown(query), [search, query]);

  useEffect(() => {
    const timer = setTimeout(() => field.current?.focus(), FOCUS_DELAY_MS);
    return () => clearTimeout(timer);
  }, []);

  // Before the field takes the focus, so no keystroke waits for it.
  useEffect(() => {
    const timer = setTimeout(() => search.prepare(), 0);
    return () => clearTimeout(timer);
  }, [search]);

  const choose = useCallback(
    (item: PaletteItem) => {
      setPaletteOpen(false);
      if (item.type === "snippet") runInActiveTerminal(item.data.command);
      // The session store logs a connect that cannot start; the palette shows nothing.
      else
        void useSessionStore
          .getState()
          .connect(item.data.id)
          .catch(() => undefined);
    },
    [setPaletteOpen],
  );

  function onKeyDown(e: KeyboardEvent<HTMLInputElement>) {
    if (e.key === "ArrowDown") setHighlight((h) => Math.min(h + 1, shown.length - 1));
    else if (e.key === "ArrowUp") setHighlight((h) => Math.max(h - 1, 0));
    else if (e.key === "Enter") {
      const item = shown[highlight];
      if (item) choose(item);
    } else return;
    e.preventDefault();
  }

  return (
    <>
      <div className="palette-backdrop" onClick={() => setPaletteOpen(false)} />
      <div className="palette-panel" role="dialog" aria-label="Command palette">
        <div className="palette-search">
          <Icon name="search" size={16} />
          <input
            ref={field}
            value={query}
            placeholder="Search hosts by name or hostname..."
            spellCheck={false}
            onChange={(e) => {
              setQuery(e.target.value);
              setHighlight(0);
            }}
            onKeyDown={onKeyDown}
          />
          <kbd className="palette-esc">ESC</kbd>
        </div>
        {shown.length === 0 ? (
          <div className="palette-empty">
            <Icon name="search" size={22} />
            <span>No hosts found</span>
          </div>
        ) : (
          <PaletteRows shown={shown} highlight={highlight} sessionActive={sessionActive} onChoose={choose} />
        )}
      </div>
    </>
  );
}

interface RowsProps {
  shown: readonly PaletteItem[];
  highlight: number;
  sessionActive: boolean;
  onChoose: (item: PaletteItem) => void;
}

/**
 * The scrolling list. A row is keyed by its place in the list, so a new query rewrites the texts
 * of the rows already drawn instead of building new ones.
 */
function PaletteRows({ shown, highlight, sessionActive, onChoose }: RowsProps) {
  return (
    <WindowedList
      className="palette-list"
      role="listbox"
      rowsClassName="palette-rows"
      items={shown}
      rowHeight={PALETTE_ROW_HEIGHT}
      viewHeight={LIST_MAX_HEIGHT}
      overscan={OVERSCAN_ROWS}
      keepInView={highlight}
      renderRow={(item, index, top) => (
        <PaletteRow
          item={item}
          top={top}
          highlighted={index === highlight}
          sessionActive={sessionActive}
          onChoose={onChoose}
        />
      )}
    />
  );
}

interface RowProps {
  item: PaletteItem;
  top: number;
  highlighted: boolean;
  sessionActive: boolean;
  onChoose: (item: PaletteItem) => void;
}

const PaletteRow = memo(function PaletteRow({ item, top, highlighted, sessionActive, onChoose }: RowProps) {
  const host = item.type === "host" ? item.data : null;
  const detail =
    item.type === "host" ? `${item.data.username}@${item.data.hostname}:${item.data.port}` : item.data.command;
  const hint = host ? "⏎ Connect" : sessionActive ? "⏎ Run" : "Select Session First";
  return (
    <div
      className={highlighted ? "palette-row highlighted" : "palette-row"}
      role="option"
      aria-selected={highlighted}
      style={{ top, height: PALETTE_ROW_HEIGHT }}
      onClick={() => onChoose(item)}
    >
      <Icon name={host ? "server" : "terminal"} size={15} className="palette-row-icon" />
      <div className="palette-row-text">
        <span className="palette-row-name">{item.data.name}</span>
        <span className="palette-row-detail">{detail}</span>
      </div>
      <span className="palette-row-hint">{hint}</span>
    </div>
  );
});
