// The bar on top of an SSH pane: live figures of the remote machine and the split buttons.
// It wraps rather than hides: figures that do not fit beside the buttons go to a further line.
import { Icon } from "../common/icons";
import { useEffect, useState } from "react";
import { countPanes, layoutContains } from "../../model/paneLayout";
import { useSessionStore } from "../../stores/sessionStore";
import { listenToWaits, useSessionWaitStore } from "../../stores/sessionWaitStore";
import { useWorkspaceStore } from "../../stores/workspaceStore";
import { useTelemetryStore } from "../../stores/telemetryStore";
import { HostPicker } from "./HostPicker";
import { useSessionPolling } from "./useSessionPolling";
import "./Telemetry.css";

/** Megabytes as gigabytes with one decimal. */
export function gigabytes(mb: number): string {
  return (mb / 1024).toFixed(1);
}

function Meter({ label, percent, text }: { label: string; percent: number; text: string }) {
  return (
    <span className="stats-bar__meter">
      <span className="stats-bar__label">{label}</span>
      <span className="stats-bar__track">
        <span className="stats-bar__fill" style={{ width: `${Math.min(100, percent)}%` }} />
      </span>
      <span className="stats-bar__value">{text}</span>
    </span>
  );
}

/** The bar of the session's pane; the last good sample stays shown until a newer one comes. */
export function StatsBar({ sessionId }: { sessionId: string }) {
  const stats = useTelemetryStore((s) => s.stats[sessionId]);
  const hostId = useSessionStore((s) => s.sessions[sessionId]?.host_id ?? null);
  const panes = useWorkspaceStore((s) => {
    const tab = Object.values(s.tabLayouts).find((layout) => layoutContains(layout, sessionId));
    return tab ? countPanes(tab) : 1;
  });
  // While the session sets up: what it waits for from the server, if the server keeps it waiting.
  const waitingFor = useSessionWaitStore((s) => s.waitingFor[sessionId]);
  const [picking, setPicking] = useState(false);

  useEffect(listenToWaits, []);
  useSessionPolling(sessionId);

  return (
    <div className="stats-bar">
      <div className="stats-bar__figures">
        {stats ? (
          <>
            <Meter label="CPU" percent={stats.cpu} text={`${Math.round(stats.cpu)}%`} />
            <Meter
              label="RAM"
              percent={stats.ram.percent}
              text={`${gigabytes(stats.ram.used)}G / ${gigabytes(stats.ram.total)}G`}
            />
            <Meter label="DISK" percent={stats.disk.percent} text={`${stats.disk.percent}%`} />
            <span className="stats-bar__uptime">
              <Icon name="clock" size={12} />
              {stats.uptime}
            </span>
          </>
        ) : (
          <span className="stats-bar__waiting">{waitingFor ?? "Connecting infrastructure stats..."}</span>
        )}
      </div>
      <div className="stats-bar__actions">
        <button type="button" className="stats-bar__button" onClick={() => setPicking(true)}>
          <Icon name="rows" size={12} className="stats-bar__split-icon" />
          Split Horizontally
        </button>
        {panes > 1 && (
          <button
            type="button"
            className="stats-bar__button stats-bar__button--close"
            onClick={() => void useSessionStore.getState().closePane(sessionId)}
          >
            <Icon name="close" size={12} />
            Close Pane
          </button>
        )}
      </div>
      {picking && (
        <HostPicker
          currentHostId={hostId}
          onChoose={(id) => void useSessionStore.getState().splitSession(sessionId, "horizontal", id)}
          onClose={() => setPicking(false)}
        />
      )}
    </div>
  );
}
