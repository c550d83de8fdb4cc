import "../../support/mediaQuery";
import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { InfraExplorer } from "../../../../src/components/Telemetry/InfraExplorer";
import { sparklinePoints } from "../../../../src/components/Telemetry/Sparkline";
import { StatsBar } from "../../../../src/components/Telemetry/StatsBar";
import type { SessionInfo } from "../../../../src/ipc/types";
import { useHostStore } from "../../../../src/stores/hostStore";
import { leaf, type LayoutNode } from "../../../../src/model/paneLayout";
import { useSessionStore } from "../../../../src/stores/sessionStore";
import { useWorkspaceStore } from "../../../../src/stores/workspaceStore";
import { useTelemetryStore, type HostStats, type RemoteService } from "../../../../src/stores/telemetryStore";
import { useUIStore } from "../../../../src/stores/uiStore";
import { FakeBridge } from "../../support/fakeBridge";
import { group, host, sessionEntry } from "../../../shared/records.mjs";
import { mount, settle, type Mounted } from "../../support/renderFixture";
import { resetStores } from "../../support/syncFixture";
import { showSessions } from "../../support/workspaceState";

const T1 = "2024-05-01T10:00:00.000Z";
let bridge: FakeBridge;
let view: Mounted | null;

function sample(cpu: number, ramPercent = 38): HostStats {
  return {
    cpu,
    ram: { total: 7962, used: 3012, free: 1200, percent: ramPercent },
    disk: { total: "40G", used: "18G", available: "20G", percent: 45 },
    uptime: "up 2 hours",
  };
}

const entry = (id: string, hostId: string) => sessionEntry(id, { host_id: hostId, hostname: "x" });

beforeEach(() => {
  resetStores();
  useTelemetryStore.setState({ stats: {}, services: {}, isPolling: {} });
  vi.spyOn(console, "error").mockImplementation(() => undefined);
  bridge = new FakeBridge().install();
  bridge.answers.set("exec_ssh_command", () => new Promise(() => undefined));
  bridge.answers.set("disconnect_ssh", () => null);
  let n = 0;
  bridge.answers.set("connect_ssh", (a): SessionInfo => ({
    ...entry(`new${++n}`, String(a.hostId)),
    status: "connecting",
  }));
  useHostStore.setState({
    tree: [
      {
        group: group("g1", T1),
        hosts: [host("h1", T1, { name: "Web", username: "deploy", port: 2222 })],
        children: [
          {
            group: group("g2", T1, { parent_id: "g1" }),
            children: [],
            hosts: [host("h2", T1, { name: "Db", username: "" })],
          },
        ],
      },
    ],
  });
  showSessions({
    sessions: [entry("a", "h1")],
    tabs: ["a"],
    tabLayouts: { a: leaf("a") },
    activeSessionId: "a",
  });
  view = null;
});

afterEach(async () => {
  await view?.unmount();
  for (const id of Object.keys(useTelemetryStore.getState().isPolling)) useTelemetryStore.getState().stopPolling(id);
  vi.restoreAllMocks();
  delete window.__TARVIX_BRIDGE__;
});

describe("stats bar", () => {
  it("polls while shown and draws the figures once a sample is there", async () => {
    view = await mount(StatsBar, { sessionId: "a" });
    expect(useTelemetryStore.getState().isPolling.a).toBe(true);
    expect(view.text()).toContain("Connecting infrastructure stats...");
    await act(async () => useTelemetryStore.setState({ stats: { a: sample(7.6) } }));
    expect(view.text()).toContain("8%");
    expect(view.text()).toContain("2.9G / 7.8G");
    expect(view.text()).toContain("45%");
    expect(view.text()).toContain("up 2 hours");
    await act(async () => useTelemetryStore.setState({ stats: { a: sample(250) } }));
    const cpuBar = view.container.querySelector<HTMLElement>(".stats-bar__fill")!;
    expect(cpuBar.style.width).toBe("100%");
    await view.unmount();
    view = null;
    expect(useTelemetryStore.getState().isPolling.a).toBe(false);
  });

  it("says what a setting-up session waits for from its server until its status changes", async () => {
    await act(async () => useSessionStore.getState().updateStatus("a", "connecting"));
    view = await mount(StatsBar, { sessionId: "a" });
    const waiting = { session_id: "a", waiting_for: "Waiting for the server to accept the password..." };
    await act(() => bridge.deliver("ssh-waiting:b", { ...waiting, session_id: "b" }));
    expect(view.text()).toContain("Connecting infrastructure stats...");
    await act(() => bridge.deliver("ssh-waiting:a", waiting));
    expect(view.text()).toContain("Waiting for the server to accept the password...");
    expect(view.text()).not.toContain("Connecting infrastructure stats...");
    await act(() => bridge.deliver("ssh-status:a", { session_id: "a", status: "connected", error: null }));
    expect(view.text()).not.toContain("Waiting for the server");
    expect(view.text()).toContain("Connecting infrastructure stats...");
  });

  it.each([["connecting"], ["connected"], ["disconnected"]] as const)(
    "a bar shown for a %s session polls it until the bar goes",
    async (status) => {
      await act(async () => useSessionStore.getState().updateStatus("a", status, null));
      view = await mount(StatsBar, { sessionId: "a" });
      expect(useTelemetryStore.getState().isPolling.a).toBe(true);
      await act(async () => useSessionStore.getState().updateStatus("a", "disconnected", "channel closed"));
      expect(useTelemetryStore.getState().isPolling.a).toBe(true);
      await view.unmount();
      view = null;
      expect(useTelemetryStore.getState().isPolling.a).toBe(false);
    },
  );

  it("the last good figures stay after the session ends and its polls fail", async () => {
    view = await mount(StatsBar, { sessionId: "a" });
    await act(async () => useTelemetryStore.setState({ stats: { a: sample(7.6) } }));
    await act(async () => useSessionStore.getState().updateStatus("a", "disconnected", "Connection refused"));
    bridge.answers.set("exec_ssh_command", () => {
      throw "Session not found";
    });
    await act(() => useTelemetryStore.getState().updateStats("a"));
    expect(view.text()).toContain("8%");
    expect(view.text()).toContain("2.9G / 7.8G");
    expect(view.text()).not.toContain("Connecting infrastructure stats...");
  });

  it("closing the explorer keeps the polling that the pane's bar relies on", async () => {
    view = await mount(StatsBar, { sessionId: "a" });
    const explorer = await mount(InfraExplorer, { sessionId: "a" });
    await explorer.unmount();
    expect(useTelemetryStore.getState().isPolling.a).toBe(true);
    await view.unmount();
    view = null;
    expect(useTelemetryStore.getState().isPolling.a).toBe(false);
  });

  it("offers Close Pane only when the tab has more than one pane", async () => {
    view = await mount(StatsBar, { sessionId: "a" });
    expect(view.button("Close Pane")).toBeUndefined();
    const split: LayoutNode = {
      id: "sp",
      type: "split",
      direction: "horizontal",
      sizes: [50, 50],
      children: [leaf("a"), leaf("b")],
    };
    await act(async () => useWorkspaceStore.setState({ tabLayouts: { a: split } }));
    await view.click("Close Pane");
    await settle();
    expect(bridge.calls.filter((c) => c.cmd === "disconnect_ssh").map((c) => c.args)).toEqual([{ sessionId: "a" }]);
  });

  it("the host picker lists the current host first, then the others, and filters by any field", async () => {
    view = await mount(StatsBar, { sessionId: "a" });
    await view.click("Split Horizontally");
    const search = view.container.querySelector<HTMLInputElement>("input")!;
    expect(document.activeElement).toBe(search);
    const entries = () => [...view!.container.querySelectorAll(".host-picker__entry")].map((e) => e.textContent);
    expect(entries()).toEqual([
      "Web (Current) ActiveOpen another terminal pane to the same connection.",
      "Dbh2.example.test:22",
    ]);
    await view.type(search, "DEPLOY");
    expect(entries()).toEqual(["Webdeploy@h1.example.test:2222"]);
    await view.type(search, "nothing");
    expect(view.text()).toContain("No matching hosts found.");
  });

  it("choosing the current entry opens a second session to the same host below the first", async () => {
    view = await mount(StatsBar, { sessionId: "a" });
    await view.click("Split Horizontally");
    await act(async () => (view!.container.querySelector(".host-picker__entry") as HTMLElement).click());
    await settle();
    expect(view.container.querySelector(".host-picker")).toBeNull();
    expect(bridge.calls.filter((c) => c.cmd === "connect_ssh").map((c) => c.args)).toEqual([{ hostId: "h1" }]);
    const layout = useWorkspaceStore.getState().tabLayouts.a;
    expect(layout).toMatchObject({
      type: "split",
      direction: "horizontal",
      children: [{ sessionId: "a" }, { sessionId: "new1" }],
    });
  });

  it("a click outside the picker closes it and empties the search", async () => {
    view = await mount(StatsBar, { sessionId: "a" });
    await view.click("Split Horizontally");
    await view.type(view.container.querySelector("input")!, "Db");
    await act(async () => (view!.container.querySelector(".host-picker") as HTMLElement).click());
    expect(view.container.querySelector(".host-picker")).toBeNull();
    await view.click("Split Horizontally");
    expect(view.container.querySelector("input")!.value).toBe("");
  });
});

describe("infrastructure explorer", () => {
  const points = (n: number) =>
    view!.container.querySelectorAll("polyline")[n]?.getAttribute("points")?.split(" ") ?? [];

  it("the first sample draws two flat lines of 10 points; later samples shift in", async () => {
    view = await mount(InfraExplorer, { sessionId: "a" });
    expect(view.text()).toContain("Connecting telemetry channel...");
    expect(view.text()).toContain("No services detected");
    await act(async () => useTelemetryStore.setState({ stats: { a: sample(50, 25) } }));
    expect(points(0)).toHaveLength(10);
    expect(new Set(points(0)).size).toBe(10);
    expect(points(0).every((p) => p.endsWith(",18"))).toBe(true);
    expect(points(1).every((p) => p.endsWith(",27"))).toBe(true);
    expect(view.container.querySelector("#gradient-c9a34b")).not.toBeNull();
    await act(async () => useTelemetryStore.setState({ stats: { a: sample(100, 25) } }));
    expect(points(0)).toHaveLength(10);
    expect(points(0)[8]).toMatch(/,18$/);
    expect(points(0)[9]).toBe("200,0");
  });

  it("a panel switched to another session starts its histories again", async () => {
    useTelemetryStore.setState({ stats: { a: sample(10), b: sample(90) } });
    view = await mount(InfraExplorer, { sessionId: "a" });
    await act(async () => useTelemetryStore.setState((s) => ({ stats: { ...s.stats, a: sample(20) } })));
    await view.unmount();
    view = await mount(InfraExplorer, { sessionId: "b" });
    expect(points(0).every((p) => p.endsWith(`,${36 - 0.9 * 36}`))).toBe(true);
  });

  it("lists services; while an action runs every action button is disabled", async () => {
    const services: RemoteService[] = [
      { name: "nginx.service", status: "running", description: "Web server", type: "systemd" },
      { name: "cache", status: "stopped", description: "Exited (0)", type: "docker" },
    ];
    useTelemetryStore.setState({ services: { a: services } });
    let finish: (v: string) => void = () => undefined;
    bridge.answers.set("exec_ssh_command", (a) =>
      String(a.command).startsWith("sudo") ? new Promise((r) => (finish = r)) : new Promise(() => undefined),
    );
    view = await mount(InfraExplorer, { sessionId: "a" });
    expect(view.text()).toContain("SYSTEMD");
    expect(view.text()).toContain("DOCKER");
    const buttons = () => [...view!.container.querySelectorAll<HTMLButtonElement>(".infra__service-actions button")];
    expect(buttons().map((b) => b.textContent)).toEqual(["Stop", "Restart", "Start", "Restart"]);
    await view.click("Stop");
    expect(buttons().every((b) => b.disabled)).toBe(true);
    expect(bridge.calls.map((c) => c.args.command)).toContain("sudo systemctl stop 'nginx.service'");
    await act(async () => finish(""));
    expect(buttons().some((b) => b.disabled)).toBe(true); // waits for the list refresh too
  });

  it("the close button turns the explorer off", async () => {
    useUIStore.setState({ infraPanelOpen: true });
    view = await mount(InfraExplorer, { sessionId: "a" });
    await view.click("Close");
    expect(useUIStore.getState().infraPanelOpen).toBe(false);
  });
});

describe("sparkline points", () => {
  it.each([
    [
      [0, 100],
      [
        { x: 0, y: 36 },
        { x: 200, y: 0 },
      ],
    ],
    [
      [50, 50, 50],
      [
        { x: 0, y: 18 },
        { x: 100, y: 18 },
        { x: 200, y: 18 },
      ],
    ],
    [[150], [{ x: 0, y: -18 }]],
  ])("%j", (values, expected) => {
    expect(sparklinePoints(values)).toEqual(expected);
  });
});
