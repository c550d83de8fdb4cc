// The window-covering picker of the host to open in a new split pane.
import { IconButton } from "../common/IconButton";
import { useEffect, useRef, useState } from "react";
import { useHostStore } from "../../stores/hostStore";
import { matchingHosts } from "./pickerHosts";
import "./Telemetry.css";

export interface HostPickerProps {
  currentHostId: string | null;
  onChoose: (hostId: string) => void;
  onClose: () => void;
}

export function HostPicker({ currentHostId, onChoose, onClose }: HostPickerProps) {
  const [search, setSearch] = useState("");
  const tree = useHostStore((s) => s.tree);
  const inputRef = useRef<HTMLInputElement>(null);
  useEffect(() => inputRef.current?.focus(), []);

  const showCurrent = search === "" && currentHostId !== null;
  const currentName = currentHostId
    ? (useHostStore.getState().findHost(currentHostId)?.host.name ?? "Current Host")
    : "";
  const hosts = matchingHosts(tree, search, currentHostId);
  const close = () => {
    setSearch("");
    onClose();
  };
  const choose = (hostId: string) => {
    onChoose(hostId);
    close();
  };

  return (
    <div className="host-picker" onClick={close}>
      <div className="host-picker__box" role="dialog" onClick={(e) => e.stopPropagation()}>
        <div className="host-picker__head">
          <div>
            <h3>Select Target Host</h3>
            <p>Choose a host to open in the new split terminal pane.</p>
          </div>
          <IconButton icon="close" title="Close" onClick={close} />
        </div>
        <input
          ref={inputRef}
          className="host-picker__search"
          placeholder="Search hosts..."
          value={search}
          onChange={(e) => setSearch(e.target.value)}
        />
        <ul className="host-picker__list">
          {showCurrent && (
            <li>
              <button type="button" className="host-picker__entry" onClick={() => choose(currentHostId)}>
                <span className="host-picker__name">
                  {currentName} (Current) <span className="host-picker__badge">Active</span>
                </span>
                <span className="host-picker__detail">Open another terminal pane to the same connection.</span>
              </button>
            </li>
          )}
          {hosts.map((h) => (
            <li key={h.id}>
              <button type="button" className="host-picker__entry" onClick={() => choose(h.id)}>
                <span className="host-picker__name">{h.name}</span>
                <span className="host-picker__detail">
                  {h.username ? `${h.username}@` : ""}
                  {h.hostname}:{h.port || 22}
                </span>
              </button>
            </li>
          ))}
          {hosts.length === 0 && !showCurrent && <li className="host-picker__empty">No matching hosts found.</li>}
        </ul>
      </div>
    </div>
  );
}
