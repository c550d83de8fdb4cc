// A drop-down list with a search field, for groups or SSH keys.
import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import { Icon } from "../common/icons";
import "../common/Field.css";
import "./Forms.css";

export interface SelectOption {
  id: string;
  name: string;
  depth: number;
}

export interface SearchableSelectProps {
  options: SelectOption[];
  value: string;
  onChange: (id: string) => void;
  placeholder?: string;
  label?: string;
  type?: "group" | "key";
}

/** The options whose name contains the search text, both in lower case. */
export function filterOptions(options: readonly SelectOption[], search: string): SelectOption[] {
  const needle = search.toLowerCase();
  return options.filter((o) => o.name.toLowerCase().includes(needle));
}

/** A trigger showing the chosen option; its list filters by name and calls onChange with an id. */
export function SearchableSelect({
  options,
  value,
  onChange,
  placeholder = "Select an option...",
  label,
  type = "group",
}: SearchableSelectProps) {
  const [open, setOpen] = useState(false);
  const [search, setSearch] = useState("");
  // The option Enter picks: an index into the shown options.
  const [highlighted, setHighlighted] = useState(0);
  const ref = useRef<HTMLDivElement>(null);
  const searchRef = useRef<HTMLInputElement>(null);
  const icon = type === "key" ? "key" : "folder";
  const selected = options.find((o) => o.id === value);
  const shown = filterOptions(options, search);
  const highlight = Math.min(highlighted, shown.length - 1);

  const choose = (id: string) => {
    onChange(id);
    setOpen(false);
    setSearch("");
  };

  // Enter picks the highlighted option and never submits the form around the list.
  const onSearchKey = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === "Enter") {
      e.preventDefault();
      if (highlight >= 0) choose(shown[highlight].id);
    } else if (e.key === "ArrowDown") {
      e.preventDefault();
      setHighlighted(Math.min(highlight + 1, shown.length - 1));
    } else if (e.key === "ArrowUp") {
      e.preventDefault();
      setHighlighted(Math.max(highlight - 1, 0));
    } else if (e.key === "Escape") {
      // Closes the list only, not the drawer around it.
      e.preventDefault();
      setOpen(false);
      ref.current?.querySelector<HTMLElement>(".select-trigger")?.focus();
    }
  };

  useEffect(() => {
    if (!open) return;
    searchRef.current?.focus();
    const onPress = (e: MouseEvent) => {
      if (!ref.current?.contains(e.target as Node)) setOpen(false);
    };
    document.addEventListener("mousedown", onPress);
    return () => document.removeEventListener("mousedown", onPress);
  }, [open]);

  return (
    <div className="searchable-select" ref={ref}>
      {label && <label className="field-label">{label}</label>}
      <button
        type="button"
        className={open ? "select-trigger open" : "select-trigger"}
        onClick={() => setOpen((o) => !o)}
      >
        {selected ? (
          <>
            <Icon name={icon} size={14} className="select-icon" />
            <span className="select-value">{selected.name}</span>
          </>
        ) : (
          <span className="select-value placeholder">{placeholder}</span>
        )}
        <Icon name="chevronDown" size={14} />
      </button>
      {open && (
        <div className="select-list">
          <input
            ref={searchRef}
            className="select-search"
            value={search}
            placeholder={type === "key" ? "Search keys..." : "Search groups..."}
            onChange={(e) => {
              setSearch(e.target.value);
              setHighlighted(0);
            }}
            onKeyDown={onSearchKey}
          />
          <div className="select-options">
            {shown.length === 0 ? (
              <div className="select-empty">{type === "key" ? "No keys found" : "No groups found"}</div>
            ) : (
              shown.map((o, index) => (
                <button
                  key={o.id}
                  type="button"
                  className={
                    "menu-row select-option" +
                    (o.id === value ? " selected" : "") +
                    (index === highlight ? " highlighted" : "")
                  }
                  style={{ paddingLeft: 12 + 12 * o.depth }}
                  onMouseEnter={() => setHighlighted(index)}
                  onClick={() => choose(o.id)}
                >
                  <Icon name={icon} size={13} />
                  <span>{o.name}</span>
                </button>
              ))
            )}
          </div>
        </div>
      )}
    </div>
  );
}
