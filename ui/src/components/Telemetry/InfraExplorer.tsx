// The side panel of the active session: CPU and memory histories, disk use and remote services.
import { IconButton } from "../common/IconButton";
import { Icon } from "../common/icons";
import { useSteppedPulse } from "../common/useSteppedPulse";
import { useEffect, useRef, useState } from "react";
import { useTelemetryStore, type HostStats, type RemoteService } from "../../stores/telemetryStore";
import { useUIStore } from "../../stores/uiStore";
import { Sparkline } from "./Sparkline";
import { gigabytes } from "./StatsBar";
import { useSessionPolling } from "./useSessionPolling";
import "./Telemetry.css";

export const HISTORY_LENGTH = 10;

interface Histories {
  cpu: number[];
  ram: number[];
}

/** The histories after a sample: filled with it when they are new, else appended and cut to 10. */
export function nextHistories(h: Histories, sample: HostStats, fresh: boolean): Histories {
  if (fresh) {
    return { cpu: Array(HISTORY_LENGTH).fill(sample.cpu), ram: Array(HISTORY_LENGTH).fill(sample.ram.percent) };
  }
  return {
    cpu: [...h.cpu, sample.cpu].slice(-HISTORY_LENGTH),
    ram: [...h.ram, sample.ram.percent].slice(-HISTORY_LENGTH),
  };
}

function useHistories(sessionId: string, stats: HostStats | undefined): Histories {
  const [histories, setHistories] = useState<Histories>({ cpu: [], ram: [] });
  const seen = useRef<{ sessionId: string; sample: HostStats | undefined } | null>(null);
  useEffect(() => {
    const before = seen.current;
    const sameSession = before?.sessionId === sessionId;
    seen.current = { sessionId, sample: stats };
    if (!stats) {
      if (!sameSession) setHistories({ cpu: [], ram: [] });
      return;
    }
    if (sameSession && before?.sample === stats) return;
    const fresh = !sameSession || before?.sample === undefined;
    setHistories((h) => nextHistories(h, stats, fresh));
  }, [sessionId, stats]);
  return histories;
}

function ServiceRow({ service, busy, run }: { service: RemoteService; busy: boolean; run: (action: string) => void }) {
  const running = service.status === "running";
  const dot = useSteppedPulse<HTMLSpanElement>(running);
  return (
    <li className="infra__service">
      <span className={`infra__dot${running ? " infra__dot--running" : ""}`} ref={dot} />
      <div className="infra__service-text">
        <div className="infra__service-name">
          {service.name}
          <span className="infra__service-type">{service.type.toUpperCase()}</span>
        </div>
        <div className="infra__service-desc">{service.description}</div>
      </div>
      <div className="infra__service-actions">
        <button type="button" disabled={busy} onClick={() => run(running ? "stop" : "start")}>
          {running ? "Stop" : "Start"}
        </button>
        <button type="button" disabled={busy} onClick={() => run("restart")}>
          Restart
        </button>
      </div>
    </li>
  );
}

export function InfraExplorer({ sessionId }: { sessionId: string }) {
  const stats = useTelemetryStore((s) => s.stats[sessionId]);
  const services = useTelemetryStore((s) => s.services[sessionId]) ?? [];
  const histories = useHistories(sessionId, stats);
  const [busy, setBusy] = useState(false);

  useSessionPolling(sessionId);

  const run = (service: RemoteService) => async (action: string) => {
    setBusy(true);
    try {
      await useTelemetryStore.getState().execServiceAction(sessionId, service.name, action, service.type);
    } catch {
      // The store has logged it; the panel shows nothing.
    } finally {
      setBusy(false);
    }
  };

  return (
    <aside className="infra">
      <header className="infra__header">
        <span>Explorer</span>
        <IconButton icon="close" size={14} title="Close" onClick={() => useUIStore.getState().toggleInfraPanel()} />
      </header>
      <div className="infra__scroll">
        <section>
          <h4 className="infra__section">
            Telemetry Stats <span className="infra__badge">10s poll</span>
          </h4>
          {stats ? (
            <>
              <div className="infra__card">
                <div className="infra__card-head">
                  <span>CPU Load</span>
                  <strong>{Math.round(stats.cpu)}%</strong>
                </div>
                <div className="infra__note">core avg</div>
                <Sparkline values={histories.cpu} color="#c9a34b" />
              </div>
              <div className="infra__card">
                <div className="infra__card-head">
                  <span>Memory (RAM)</span>
                  <strong>{stats.ram.percent}%</strong>
                </div>
                <div className="infra__note">
                  {gigabytes(stats.ram.used)}G / {gigabytes(stats.ram.total)}G
                </div>
                <Sparkline values={histories.ram} color="#3b82f6" />
              </div>
              <div className="infra__card">
                <div className="infra__card-head">
                  <span>Storage (Disk)</span>
                  <strong>{stats.disk.percent}%</strong>
                </div>
                <div className="infra__note">{`${stats.disk.used} / ${stats.disk.total}`}</div>
                <div className="stats-bar__track infra__disk">
                  <span className="stats-bar__fill" style={{ width: `${Math.min(100, stats.disk.percent)}%` }} />
                </div>
              </div>
            </>
          ) : (
            <p className="infra__empty">Connecting telemetry channel...</p>
          )}
        </section>
        <section>
          <h4 className="infra__section">
            <Icon name="server" size={12} /> Active Services <span className="infra__badge">{services.length}</span>
          </h4>
          {services.length === 0 ? (
            <p className="infra__empty">No services detected</p>
          ) : (
            <ul className="infra__services">
              {services.map((service) => (
                <ServiceRow key={`${service.type}:${service.name}`} service={service} busy={busy} run={run(service)} />
              ))}
            </ul>
          )}
        </section>
      </div>
      <footer className="infra__footer">
        <Icon name="shieldCheck" size={14} />
        <div>
          <div>Secure Protocol</div>
          <div className="infra__note">Monitoring via SSH encrypted channel</div>
        </div>
      </footer>
    </aside>
  );
}
