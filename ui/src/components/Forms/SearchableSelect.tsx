// A drop-down list with a search field, for groups or SSH keys.
import { useEffect, useRef, useState } from "react";
import { ChevronDownIcon, FolderIcon, KeyIcon } from "../Sidebar/icons";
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
  const ref = useRef<HTMLDivElement>(null);
  const searchRef = useRef<HTMLInputElement>(null);
  const Icon = type === "key" ? KeyIcon : FolderIcon;
  const selected = options.find((o) => o.id === value);
  const shown = filterOptions(options, search);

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
            <Icon size={14} className="select-icon" />
            <span className="select-value">{selected.name}</span>
          </>
        ) : (
          <span className="select-value placeholder">{placeholder}</span>
        )}
        <ChevronDownIcon size={14} />
      </button>
      {open && (
        <div className="select-list">
          <input
            ref={searchRef}
            className="select-search"
            value={search}
            placeholder={type === "key" ? "Search keys..." : "Search groups..."}
            onChange={(e) => setSearch(e.target.value)}
          />
          <div className="select-options">
            {shown.length === 0 ? (
              <div className="select-empty">{type === "key" ? "No keys found" : "No groups found"}</div>
            ) : (
              shown.map((o) => (
                <button
                  key={o.id}
                  type="button"
                  className={o.id === value ? "menu-row select-option selected" : "menu-row select-option"}
                  style={{ paddingLeft: 12 + 12 * o.depth }}
                  onClick={() => {
                    onChange(o.id);
                    setOpen(false);
                    setSearch("");
                  }}
                >
                  <Icon size={13} />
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
