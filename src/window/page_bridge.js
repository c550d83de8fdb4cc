// Defines window.__TARVIX_BRIDGE__. Answers come as {"ok":true,"value":…} or
// {"ok":false,"error":"…"}; invoke rejects with the error text. A long array answer comes in
// parts: while a part carries "more", the next is asked for by that id, and invoke resolves
// with the elements of every part in order (or rejects with the first failure). Listeners get
// {event, id, payload}; a listener of "name*" gets every event whose name starts with
// "name". Every message carries this page's token, which the shell writes into the script.
// Bytes cross as base64: an argument given as a Uint8Array reaches the command as the array
// of its byte values, and the bytes an event carries reach its listeners as the Uint8Array
// `payload.data`.
(() => {
  if (window.__TARVIX_BRIDGE__) return;
  const handler = window.webkit.messageHandlers.tarvix;
  const token = "@TOKEN@";
  const listeners = new Map();
  let nextId = 1;
  const toBase64 = (bytes) => {
    if (typeof bytes.toBase64 === "function") return bytes.toBase64();
    let text = "";
    for (let at = 0; at < bytes.length; at += 0x8000) {
      text += String.fromCharCode.apply(null, bytes.subarray(at, at + 0x8000));
    }
    return btoa(text);
  };
  const fromBase64 = (text) => {
    if (typeof Uint8Array.fromBase64 === "function") return Uint8Array.fromBase64(text);
    const raw = atob(text);
    const bytes = new Uint8Array(raw.length);
    for (let i = 0; i < raw.length; i++) bytes[i] = raw.charCodeAt(i);
    return bytes;
  };
  // The call's message: its byte arguments apart from the others, as base64.
  const invocation = (cmd, args) => {
    const message = { kind: "invoke", cmd: String(cmd) };
    if (args === undefined) args = {};
    if (args === null || typeof args !== "object" || Array.isArray(args)) {
      message.args = JSON.stringify(args);
      return message;
    }
    const plain = {};
    const bytes = {};
    let anyBytes = false;
    for (const [key, value] of Object.entries(args)) {
      if (value instanceof Uint8Array) {
        bytes[key] = toBase64(value);
        anyBytes = true;
      } else {
        plain[key] = value;
      }
    }
    message.args = JSON.stringify(plain);
    if (anyBytes) message.byteArgs = JSON.stringify(bytes);
    return message;
  };
  // The shell answers with a text, which the reply carries as its error message: an answer
  // {"ok":…}, or why the message was refused.
  const ask = (message) =>
    handler.postMessage(Object.assign({ token }, message)).then(
      () => {
        throw "no answer";
      },
      (answer) => {
        const raw = String(answer instanceof Error ? answer.message : answer);
        if (!raw.startsWith('{"ok":')) throw raw;
        const reply = JSON.parse(raw);
        if (reply.ok) return reply;
        throw reply.error;
      },
    );
  const post = (message) => ask(message).then((reply) => reply.value);
  // The whole answer: the parts after the first are asked for one at a time, so that only
  // one part's text is ever held. `eachPart` sees each part's items before they join the
  // rest; should it throw, the remaining parts are still taken, then the call rejects.
  const whole = async (reply, eachPart) => {
    let failure = null;
    const look = (items) => {
      if (!eachPart || failure !== null || !Array.isArray(items)) return;
      try {
        eachPart(items);
      } catch (e) {
        failure = { e };
      }
    };
    const all = reply.value;
    look(all);
    for (let part = reply; part.more !== undefined;) {
      part = await ask({ kind: "part", id: String(part.more) });
      look(part.value);
      for (const item of part.value) all.push(item);
    }
    if (failure !== null) throw failure.e;
    return all;
  };
  const bridge = {
    invoke(cmd, args, options) {
      const eachPart = options && typeof options.eachPart === "function" ? options.eachPart : null;
      return ask(invocation(cmd, args)).then((reply) => whole(reply, eachPart));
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
    for (const [event, payload, data] of batch.events) {
      if (typeof data === "string" && payload !== null && typeof payload === "object") {
        payload.data = fromBase64(data);
      }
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
  // This document's requests carry its own mark; once a newer document has asked, this one's
  // requests are refused with "page gone" and it stops asking.
  const page = String(Math.random()).slice(2);
  const fetchEvents = (first) =>
    post({ kind: "take", page, first })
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
  Object.defineProperty(window, "__TARVIX_BRIDGE__", {
    value: bridge,
    configurable: false,
    writable: false,
  });
})();
