import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  parseServices,
  parseStats,
  POLL_INTERVAL_MS,
  REMOTE_COMMANDS,
  serviceCommand,
  useTelemetryStore,
} from "../../../src/stores/telemetryStore";
import { FakeBridge } from "../support/fakeBridge";

const store = () => useTelemetryStore.getState();
const REPLIES: Record<string, string> = {
  [REMOTE_COMMANDS.memory]: "Mem:           7962        3012        1200         120        3750        4600\n",
  [REMOTE_COMMANDS.uptime]: "up 3 days, 4 hours\n",
  [REMOTE_COMMANDS.disk]: "/dev/sda1        40G   18G   20G  45% /\n",
  [REMOTE_COMMANDS.cpu]: "%Cpu(s):  7.5 us,  1.2 sy,  0.0 ni, 91.0 id\n",
  [REMOTE_COMMANDS.systemd]:
    "nginx.service  loaded active running A high performance web server\n" +
    "backup.service loaded active exited  Nightly backup\n",
  [REMOTE_COMMANDS.docker]: "web\tUp 3 hours\ncache\tExited (0) 2 days ago\n",
};

let bridge: FakeBridge;
let errors: string[];
let replies: Record<string, string>;

beforeEach(() => {
  useTelemetryStore.setState({ stats: {}, services: {}, isPolling: {} });
  replies = { ...REPLIES };
  errors = [];
  vi.spyOn(console, "error").mockImplementation((...a) => void errors.push(a.map(String).join(" ")));
  bridge = new FakeBridge().install();
  bridge.answers.set("exec_ssh_command", (a) => {
    const reply = replies[String(a.command)];
    if (reply === undefined) throw "Session not found";
    return reply;
  });
});

afterEach(() => {
  store().stopPolling("s1");
  vi.useRealTimers();
  vi.restoreAllMocks();
  delete window.__TARVIX_BRIDGE__;
});

const commandsSent = () => bridge.calls.filter((c) => c.cmd === "exec_ssh_command").map((c) => c.args.command);

describe("parsing a sample", () => {
  it("reads memory, disk, uptime and the CPU user figure", () => {
    const s = parseStats({
      memory: REPLIES[REMOTE_COMMANDS.memory],
      uptime: REPLIES[REMOTE_COMMANDS.uptime],
      disk: REPLIES[REMOTE_COMMANDS.disk],
      cpu: REPLIES[REMOTE_COMMANDS.cpu],
    });
    expect(s).toEqual({
      cpu: 7.5,
      ram: { total: 7962, used: 3012, free: 1200, percent: 38 },
      disk: { total: "40G", used: "18G", available: "20G", percent: 45 },
      uptime: "up 3 days, 4 hours",
    });
  });

  it.each([
    ["a CPU line without a us figure gives 0", { cpu: "%Cpu(s): n/a" }, (s: ReturnType<typeof parseStats>) => s.cpu, 0],
    ["an integer CPU figure", { cpu: "Cpu(s): 12 us, 3 sy" }, (s: ReturnType<typeof parseStats>) => s.cpu, 12],
    [
      "the first 'uptime ' is removed",
      { uptime: "uptime up 5 minutes" },
      (s: ReturnType<typeof parseStats>) => s.uptime,
      "up 5 minutes",
    ],
  ])("%s", (_name, change, pick, expected) => {
    const base = { memory: "Mem: 100 50 50", uptime: "up 1 minute", disk: "/dev/x 1G 1G 0 99% /", cpu: "1.0 us" };
    expect(pick(parseStats({ ...base, ...change }))).toBe(expected);
  });

  it("a reply lacking a field fails", () => {
    expect(() => parseStats({ memory: "Mem: 100", uptime: "", disk: "/ 1G 1G 0 9%", cpu: "" })).toThrow();
    expect(() => parseStats({ memory: "Mem: 100 50 50", uptime: "", disk: "/dev/x 1G", cpu: "" })).toThrow();
  });
});

describe("parsing services", () => {
  it("systemd first, then containers; status from the 4th field and the container text", () => {
    const list = parseServices(REPLIES[REMOTE_COMMANDS.systemd], REPLIES[REMOTE_COMMANDS.docker]);
    expect(list).toEqual([
      { name: "nginx.service", status: "running", description: "A high performance web server", type: "systemd" },
      { name: "backup.service", status: "stopped", description: "Nightly backup", type: "systemd" },
      { name: "web", status: "running", description: "Up 3 hours", type: "docker" },
      { name: "cache", status: "stopped", description: "Exited (0) 2 days ago", type: "docker" },
    ]);
  });

  it.each([
    [
      "a host without systemd",
      "System has not been booted with systemd as init system (PID 1). Can't operate.\n" +
        "Failed to connect to bus: Host is down\n",
      [],
    ],
    [
      "a warning among the units",
      "Warning: some journal files were not opened\nsshd.service loaded active running OpenSSH server\n",
      ["sshd.service running"],
    ],
    ["a unit marked as failed", "\u25cf cron.service loaded failed failed Regular jobs\n", ["cron.service stopped"]],
  ])("the service tool's own messages are no services: %s", (_name, systemd, expected) => {
    expect(parseServices(systemd, "").map((s) => `${s.name} ${s.status}`)).toEqual(expected);
  });

  it("an empty container reply adds nothing; a container line without a TAB fails", () => {
    expect(parseServices("", "web\tUp 1 hour\n")).toHaveLength(1);
    expect(parseServices("", "\n")).toEqual([]);
    expect(() => parseServices("", "web Up 3 hours")).toThrow();
  });
});

describe("service commands", () => {
  it.each([
    ["nginx.service", "restart", "systemd", "sudo systemctl restart 'nginx.service'"],
    ["getty@tty1.service", "stop", "systemd", "sudo systemctl stop 'getty@tty1.service'"],
    ["web", "start", "docker", "docker start 'web'"],
  ])("%s %s (%s)", (name, action, type, command) => {
    expect(serviceCommand(name, action, type)).toBe(command);
  });

  it.each([
    ["nginx", "enable", "Unsupported service action: enable"],
    ["my service", "stop", "Invalid service identifier: my service"],
    ["a;rm -rf /", "stop", "Invalid service identifier: a;rm -rf /"],
    ["it's", "stop", "Invalid service identifier: it's"],
    ["", "stop", "Invalid service identifier: "],
    ["-nginx", "stop", "Invalid service identifier: -nginx"],
    ["--help", "restart", "Invalid service identifier: --help"],
  ])("refuses %j %s before anything is sent, logged like other failures", async (name, action, text) => {
    await expect(store().execServiceAction("s1", name, action, "systemd")).rejects.toThrow(text);
    expect(commandsSent()).toEqual([]);
    expect(errors).toEqual([`Failed to ${action} service ${name}: Error: ${text}`]);
  });

  it("runs the action, then refreshes the list", async () => {
    replies["sudo systemctl restart 'nginx.service'"] = "";
    await store().execServiceAction("s1", "nginx.service", "restart", "systemd");
    expect(commandsSent()).toEqual([
      "sudo systemctl restart 'nginx.service'",
      REMOTE_COMMANDS.systemd,
      REMOTE_COMMANDS.docker,
    ]);
    expect(store().services.s1).toHaveLength(4);
  });

  it("a failing action is logged and fails", async () => {
    await expect(store().execServiceAction("s1", "web", "stop", "docker")).rejects.toBe("Session not found");
    expect(errors).toEqual(["Failed to stop service web: Session not found"]);
  });
});

describe("updates and polling", () => {
  it("stats run the four commands in order and keep the previous sample on failure", async () => {
    await store().updateStats("s1");
    expect(commandsSent()).toEqual([
      REMOTE_COMMANDS.memory,
      REMOTE_COMMANDS.uptime,
      REMOTE_COMMANDS.disk,
      REMOTE_COMMANDS.cpu,
    ]);
    const first = store().stats.s1;
    expect(first.ram.percent).toBe(38);
    replies[REMOTE_COMMANDS.disk] = "short";
    await store().updateStats("s1");
    expect(store().stats.s1).toBe(first);
    expect(errors[0]).toMatch(/^Failed to update stats:/);
  });

  it("a failing service update keeps the previous list", async () => {
    await store().updateServices("s1");
    const list = store().services.s1;
    replies[REMOTE_COMMANDS.docker] = "no tab here";
    await store().updateServices("s1");
    expect(store().services.s1).toBe(list);
    expect(errors[0]).toMatch(/^Failed to update services:/);
  });

  it("ticks at once and every 10 s; a second viewer adds no timer; the last stop ends it and keeps samples", async () => {
    vi.useFakeTimers();
    store().startPolling("s1");
    store().startPolling("s1");
    expect(store().isPolling.s1).toBe(true);
    await vi.advanceTimersByTimeAsync(0);
    expect(commandsSent()).toHaveLength(6);
    store().stopPolling("s1");
    expect(store().isPolling.s1).toBe(true);
    await vi.advanceTimersByTimeAsync(POLL_INTERVAL_MS);
    expect(commandsSent()).toHaveLength(12);
    store().stopPolling("s1");
    expect(store().isPolling.s1).toBe(false);
    await vi.advanceTimersByTimeAsync(POLL_INTERVAL_MS * 3);
    expect(commandsSent()).toHaveLength(12);
    expect(store().stats.s1).toBeDefined();
  });

  it("a tick is skipped while the previous one still waits for the server", async () => {
    vi.useFakeTimers();
    let answerLate = () => {};
    const late = new Promise<void>((resolve) => (answerLate = resolve));
    bridge.answers.set("exec_ssh_command", async (a) => {
      if (a.command === REMOTE_COMMANDS.docker) await late;
      return replies[String(a.command)];
    });
    store().startPolling("s1");
    await vi.advanceTimersByTimeAsync(POLL_INTERVAL_MS * 3);
    expect(commandsSent()).toHaveLength(6);
    answerLate();
    await vi.advanceTimersByTimeAsync(POLL_INTERVAL_MS);
    expect(commandsSent()).toHaveLength(12);
    store().stopPolling("s1");
  });
});
