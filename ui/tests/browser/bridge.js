// A scripted window.__TARVIX_BRIDGE__ for the browser tests: records every call and
// answers from window.__answers (command -> value, or {reject: text}).
(() => {
  const calls = [];
  const listeners = new Map();
  let next = 1;
  window.__calls = calls;
  // What the real program answers to the calls the page makes when it starts.
  window.__answers = {
    initialize_user_session: null,
    get_groups_tree: [],
    get_ssh_keys: [],
    "plugin:app|name": "Tarvix",
    "plugin:app|version": "1.3.1",
    "plugin:updater|check": { reject: "Command plugin:updater|check not allowed by ACL" },
  };
  const deliver = (event, payload) => {
    const taken = [];
    for (const l of listeners.values()) {
      const prefix = l.event.endsWith("*") ? l.event.slice(0, -1) : null;
      if (l.event === event || (prefix !== null && event.startsWith(prefix))) {
        taken.push(l.handler({ event, id: 0, payload }));
      }
    }
    return Promise.all(taken);
  };
  window.__TARVIX_BRIDGE__ = {
    invoke(cmd, args) {
      // As the backend gets them: a byte argument as the array of its byte values.
      const bytesAsArrays = (key, value) => (value instanceof Uint8Array ? Array.from(value) : value);
      calls.push({ cmd, args: JSON.parse(JSON.stringify(args ?? {}, bytesAsArrays)) });
      const answer = window.__answers[cmd];
      if (answer && typeof answer === "object" && "reject" in answer) return Promise.reject(answer.reject);
      return Promise.resolve(answer === undefined ? null : answer);
    },
    listen(event, handler) {
      const id = next++;
      listeners.set(id, { event, handler });
      return Promise.resolve(() => listeners.delete(id));
    },
    emit(event, payload) {
      deliver(event, payload);
      return Promise.resolve();
    },
    // As emit, settling once every listener has taken the event (output: once it is processed).
    deliver,
    metadata: { currentWindow: { label: "main" } },
  };
})();
