// Live figures of the remote machines: samples and service lists gathered by running fixed
// commands on each polled session every 10 seconds, parsed in the page.
import { create } from "zustand";
import { IpcClient } from "../ipc/IpcClient";

export interface HostStats {
  cpu: number;
  ram: { total: number; used: number; free: number; percent: number };
  disk: { total: string; used: string; available: string; percent: number };
  uptime: string;
}

export interface RemoteService {
  name: string;
  status: "running" | "stopped";
  description: string;
  type: "systemd" | "docker";
}

export type ServiceAction = "start" | "stop" | "restart";

export const POLL_INTERVAL_MS = 10_000;

export const REMOTE_COMMANDS = {
  memory: "free -m | grep Mem",
  uptime: "uptime -p",
  disk: "df -h / | tail -1",
  cpu: "top -bn1 | grep 'Cpu(s)'",
  systemd: "systemctl list-units --type=service --state=running,stopped --no-pager --no-legend | head -20",
  docker: "docker ps --format '{{.Names}}\t{{.Status}}' 2>/dev/null || echo ''",
} as const;

// A leading "-" would read as an option of the service tool.
const SERVICE_NAME = /^[a-zA-Z0-9_.@:][a-zA-Z0-9_.@:-]*$/;

function fields(reply: string): string[] {
  return reply.trim().split(/\s+/);
}

function required(parts: string[], index: number, what: string): string {
  const value = parts[index];
  if (value === undefined) throw new Error(`Missing ${what} field`);
  return value;
}

/** One sample from the four replies; throws when a reply lacks a field. */
export function parseStats(replies: { memory: string; uptime: string; disk: string; cpu: string }): HostStats {
  const mem = fields(replies.memory);
  const total = parseInt(required(mem, 1, "memory"), 10);
  const used = parseInt(required(mem, 2, "memory"), 10);
  const free = parseInt(required(mem, 3, "memory"), 10);
  const disk = fields(replies.disk);
  const cpuMatch = /(\d+(?:\.\d+)?)\s+us/.exec(replies.cpu);
  return {
    cpu: cpuMatch ? parseFloat(cpuMatch[1]) : 0,
    ram: { total, used, free, percent: Math.round((used / total) * 100) },
    disk: {
      total: required(disk, 1, "disk"),
      used: required(disk, 2, "disk"),
      available: required(disk, 3, "disk"),
      percent: parseInt(required(disk, 4, "disk").replace("%", ""), 10),
    },
    uptime: replies.uptime.replace("uptime ", "").trim(),
  };
}

// The service tool marks a failed unit with a bullet in front of its name.
const FAILED_MARK = "\u25cf";

/** The fields of one unit line of the systemd list, or null for any other line (the tool's
 *  own messages, such as when the host does not run systemd, arrive in the same reply). */
function unitFields(line: string): string[] | null {
  const parts = fields(line);
  if (parts[0] === FAILED_MARK) parts.shift();
  return parts.length >= 4 && parts[0].endsWith(".service") ? parts : null;
}

/** Systemd services first, then containers; throws on a container line without a TAB. */
export function parseServices(systemd: string, docker: string): RemoteService[] {
  const services: RemoteService[] = [];
  for (const line of systemd.trim().split("\n")) {
    const parts = unitFields(line);
    if (!parts) continue;
    services.push({
      name: parts[0],
      status: parts[3] === "running" ? "running" : "stopped",
      description: parts.slice(4).join(" "),
      type: "systemd",
    });
  }
  if (docker.trim() !== "") {
    for (const line of docker.trim().split("\n")) {
      const parts = line.split("\t");
      if (parts.length < 2) throw new Error(`Malformed container line: ${line}`);
      services.push({
        name: parts[0],
        status: parts[1].toLowerCase().includes("up") ? "running" : "stopped",
        description: parts[1],
        type: "docker",
      });
    }
  }
  return services;
}

/** The remote command for a service action; throws the user-facing text for a bad input. */
export function serviceCommand(name: string, action: string, type: string): string {
  if (action !== "start" && action !== "stop" && action !== "restart") {
    throw new Error(`Unsupported service action: ${action}`);
  }
  if (!SERVICE_NAME.test(name)) throw new Error(`Invalid service identifier: ${name}`);
  const quoted = `'${name.replace(/'/g, "'\\''")}'`;
  return type === "systemd" ? `sudo systemctl ${action} ${quoted}` : `docker ${action} ${quoted}`;
}

export interface TelemetryState {
  stats: Record<string, HostStats>;
  services: Record<string, RemoteService[]>;
  isPolling: Record<string, boolean>;

  updateStats: (sessionId: string) => Promise<void>;
  updateServices: (sessionId: string) => Promise<void>;
  /** Adds one viewer of the session's figures; the first starts the timer. */
  startPolling: (sessionId: string) => void;
  /** Removes one viewer; the last one stops the timer. */
  stopPolling: (sessionId: string) => void;
  execServiceAction: (sessionId: string, name: string, action: string, type: string) => Promise<void>;
}

export const useTelemetryStore = create<TelemetryState>()((set, get) => {
  const timers = new Map<string, ReturnType<typeof setInterval>>();
  // The stats bar of a pane and the explorer may watch the same session.
  const viewers = new Map<string, number>();
  // Sessions whose last tick still runs: a slow server gets no second round meanwhile.
  const ticking = new Set<string>();

  return {
    stats: {},
    services: {},
    isPolling: {},

    updateStats: async (sessionId) => {
      try {
        const run = (command: string) => IpcClient.execSshCommand(sessionId, command);
        const memory = await run(REMOTE_COMMANDS.memory);
        const uptime = await run(REMOTE_COMMANDS.uptime);
        const disk = await run(REMOTE_COMMANDS.disk);
        const cpu = await run(REMOTE_COMMANDS.cpu);
        const sample = parseStats({ memory, uptime, disk, cpu });
        set((s) => ({ stats: { ...s.stats, [sessionId]: sample } }));
      } catch (error) {
        console.error("Failed to update stats:", error);
      }
    },

    updateServices: async (sessionId) => {
      try {
        const systemd = await IpcClient.execSshCommand(sessionId, REMOTE_COMMANDS.systemd);
        const docker = await IpcClient.execSshCommand(sessionId, REMOTE_COMMANDS.docker);
        const list = parseServices(systemd, docker);
        set((s) => ({ services: { ...s.services, [sessionId]: list } }));
      } catch (error) {
        console.error("Failed to update services:", error);
      }
    },

    startPolling: (sessionId) => {
      viewers.set(sessionId, (viewers.get(sessionId) ?? 0) + 1);
      if (timers.has(sessionId)) return;
      const tick = () => {
        if (ticking.has(sessionId)) return;
        ticking.add(sessionId);
        void Promise.all([get().updateStats(sessionId), get().updateServices(sessionId)]).finally(() =>
          ticking.delete(sessionId),
        );
      };
      timers.set(sessionId, setInterval(tick, POLL_INTERVAL_MS));
      set((s) => ({ isPolling: { ...s.isPolling, [sessionId]: true } }));
      tick();
    },

    stopPolling: (sessionId) => {
      const left = (viewers.get(sessionId) ?? 1) - 1;
      if (left > 0) {
        viewers.set(sessionId, left);
        return;
      }
      viewers.delete(sessionId);
      const timer = timers.get(sessionId);
      if (timer !== undefined) clearInterval(timer);
      timers.delete(sessionId);
      set((s) => ({ isPolling: { ...s.isPolling, [sessionId]: false } }));
    },

    execServiceAction: async (sessionId, name, action, type) => {
      try {
        const command = serviceCommand(name, action, type);
        await IpcClient.execSshCommand(sessionId, command);
        await get().updateServices(sessionId);
      } catch (error) {
        console.error(`Failed to ${action} service ${name}:`, error);
        throw error;
      }
    },
  };
});
