// A scripted window.__TARVIX_BRIDGE__: records calls and emissions, answers from a table.
import type { EventHandler, TarvixBridge } from "../../../src/ipc/bridge";

export interface RecordedCall {
  cmd: string;
  args: Record<string, unknown>;
}

export type Answer = (args: Record<string, unknown>) => unknown;

/** A listener of "name*" takes every event whose name starts with "name", as in the shell. */
function listensTo(listened: string, event: string): boolean {
  return listened === event || (listened.endsWith("*") && event.startsWith(listened.slice(0, -1)));
}

export class FakeBridge {
  calls: RecordedCall[] = [];
  emitted: { event: string; payload: unknown }[] = [];
  answers = new Map<string, Answer>();
  private listeners = new Map<number, { event: string; handler: EventHandler }>();
  private nextId = 1;

  readonly api: TarvixBridge = {
    invoke: async (cmd, args = {}) => {
      // A byte argument reaches the backend as the array of its byte values.
      args = Object.fromEntries(
        Object.entries(args).map(([key, value]) => [
          key,
          ArrayBuffer.isView(value) ? Array.from(value as Uint8Array) : value,
        ]),
      );
      this.calls.push({ cmd, args });
      const answer = this.answers.get(cmd);
      if (!answer) throw `Command ${cmd} not found`;
      return answer(args);
    },
    listen: async (event, handler) => {
      const id = this.nextId++;
      this.listeners.set(id, { event, handler });
      return () => void this.listeners.delete(id);
    },
    emit: async (event, payload) => {
      this.emitted.push({ event, payload });
      this.deliver(event, payload);
    },
    metadata: { currentWindow: { label: "main" } },
  };

  /** Delivers an event to the page's listeners, as the shell does; settles once they have taken it. */
  deliver(event: string, payload: unknown): Promise<void> {
    const taking: unknown[] = [];
    for (const l of [...this.listeners.values()]) {
      if (listensTo(l.event, event)) taking.push(l.handler({ event, payload }));
    }
    return Promise.all(taking).then(() => undefined);
  }

  listenerCount(event: string): number {
    return [...this.listeners.values()].filter((l) => l.event === event).length;
  }

  install(): this {
    window.__TARVIX_BRIDGE__ = this.api;
    return this;
  }
}
