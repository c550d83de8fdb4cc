// Defines window.__TARVIX_BRIDGE__. Every message carries this page's token, which the shell
// writes into the script, and this document's mark. The shell answers a message at once only
// with its verdict ("accepted", or why it refused it); the answer itself arrives later through
// window.__TARVIX_ANSWER__(page, id, text), text being {"ok":true,"value":…} or
// {"ok":false,"error":"…"}; invoke rejects with the error text. Listeners get
// {event, id, payload}; a listener of "name*" gets every event whose name starts with "name".
(() => {
  if (window.__TARVIX_BRIDGE__) return;
  const handler = window.webkit.messageHandlers.tarvix;
  const token = "@TOKEN@";
  const accepted = "@ACCEPTED@";
  // This document's mark: answers meant for another document are not this one's.
  const page = String(Math.random()).slice(2);
  const listeners = new Map();
  const waiting = new Map();
  let nextId = 1;
  let nextRequest = 1;
  const post = (message) =>
    new Promise((resolve, reject) => {
      const request = nextRequest++;
      waiting.set(request, { resolve, reject });
      handler.postMessage(Object.assign({ token, page, request: String(request) }, message)).catch((verdict) => {
        const text = String((verdict && verdict.message) || verdict);
        if (text === accepted) return;
        waiting.delete(request);
        reject(text);
      });
    });
  const answer = (forPage, request, raw) => {
    if (forPage !== page) return;
    const call = waiting.get(request);
    if (!call) return;
    waiting.delete(request);
    const reply = JSON.parse(raw);
    if (reply.ok) call.resolve(reply.value);
    else call.reject(reply.error);
  };
  const bridge = {
    invoke(cmd, args) {
      const bytes = args instanceof ArrayBuffer || ArrayBuffer.isView(args);
      return post({
        kind: "invoke",
        cmd: String(cmd),
        bytes,
        args: bytes ? "null" : JSON.stringify(args === undefined ? {} : args),
      });
    },
    listen(event, callback) {
      const id = nextId++;
      // A name ending in "*" listens to every event whose name starts with what precedes it.
      const name = String(event);
      listeners.set(id, {
        event: name,
        prefix: name.endsWith("*") ? name.slice(0, -1) : null,
        callback,
      });
      return Promise.resolve(() => {
        listeners.delete(id);
      });
    },
    emit(event, payload) {
      return post({
        kind: "emit",
        event: String(event),
        payload: JSON.stringify(payload === undefined ? null : payload),
      });
    },
    metadata: { currentWindow: { label: "main" } },
  };
  // Events come in batches, fetched one after another. A batch counts as taken once every
  // listener has taken its events: a listener that answers with a promise has taken the
  // event when the promise settles.
  const dispatch = (batch) => {
    const taking = [];
    for (const [event, payload] of batch.events) {
      for (const [id, l] of [...listeners]) {
        if (l.event !== event && !(l.prefix && event.startsWith(l.prefix))) continue;
        try {
          const answer = l.callback({ event, id, payload });
          if (answer && typeof answer.then === "function")
            taking.push(
              answer.then(
                () => {},
                () => {},
              ),
            );
        } catch (e) {
          console.error(e);
        }
      }
    }
    Promise.all(taking)
      .then(() => post({ kind: "taken", batch: String(batch.batch) }))
      .catch(() => {});
  };
  // Once a newer document has asked for events, this one's requests are answered
  // "page gone" and it stops asking.
  const fetchEvents = (first) =>
    post({ kind: "take", first })
      .then(dispatch, (error) => {
        if (error === "page gone") throw error;
        return new Promise((resume) => setTimeout(resume, 100));
      })
      .then(
        () => fetchEvents(false),
        () => {},
      );
  fetchEvents(true);
  Object.freeze(bridge.metadata.currentWindow);
  Object.freeze(bridge.metadata);
  Object.freeze(bridge);
  Object.defineProperty(window, "__TARVIX_ANSWER__", {
    value: (forPage, request, raw) => answer(String(forPage), Number(request), String(raw)),
    configurable: false,
    writable: false,
  });
  Object.defineProperty(window, "__TARVIX_BRIDGE__", {
    value: bridge,
    configurable: false,
    writable: false,
  });
})();
