// Stand-ins for the terminal emulator and its fit add-on (jsdom has no layout or canvas),
// and a size watch that reports when the test says so.
export class FakeTerminal {
  static made: FakeTerminal[] = [];
  cols = 0;
  rows = 0;
  written: Uint8Array[] = [];
  /** The callbacks of writes not yet processed; processWrites() runs them. */
  unprocessed: (() => void)[] = [];
  disposed = false;
  textarea: HTMLTextAreaElement;
  /** The parts of the terminal's state and parser that output handling reads. */
  buffer = { active: { cursorX: 0 } };
  modes = { wraparoundMode: true };
  parser = { registerCsiHandler: () => ({ dispose: () => undefined }) };
  /** The character widths in use: the version registered last and made active. */
  unicode = {
    versions: ["6"],
    activeVersion: "6",
    register: (p: { version: string }) => this.unicode.versions.push(p.version),
  };
  private dataHandlers: ((text: string) => void)[] = [];
  private personHandlers: (() => void)[] = [];
  /** The library's own announcement of a person's input, which comes right before its text. */
  _core = {
    coreService: {
      onUserInput: (handler: () => void) => {
        this.personHandlers.push(handler);
        return { dispose: () => (this.personHandlers = this.personHandlers.filter((h) => h !== handler)) };
      },
    },
  };
  private renderHandlers: ((rows: { start: number; end: number }) => void)[] = [];

  constructor(public options: Record<string, unknown>) {
    this.textarea = document.createElement("textarea");
    FakeTerminal.made.push(this);
  }
  loadAddon(addon: FakeFitAddon) {
    addon.terminal = this;
  }
  open(container: HTMLElement) {
    const screen = document.createElement("div");
    screen.className = "xterm";
    screen.append(this.textarea);
    container.append(screen);
  }
  write(data: Uint8Array, done?: () => void) {
    this.written.push(data);
    if (done) this.unprocessed.push(done);
  }
  /** The parser gets through every write so far, and the terminal draws what they changed. */
  processWrites() {
    const done = this.unprocessed;
    this.unprocessed = [];
    for (const d of done) d();
    if (done.length > 0) this.render();
  }
  /** The terminal draws rows, from `start` to `end` (its whole screen unless told). */
  render(start = 0, end = Math.max(0, this.rows - 1)) {
    for (const h of this.renderHandlers) h({ start, end });
  }
  onRender(handler: (rows: { start: number; end: number }) => void) {
    this.renderHandlers.push(handler);
    return { dispose: () => (this.renderHandlers = this.renderHandlers.filter((h) => h !== handler)) };
  }
  onData(handler: (text: string) => void) {
    this.dataHandlers.push(handler);
    return { dispose: () => (this.dataHandlers = this.dataHandlers.filter((h) => h !== handler)) };
  }
  focus() {
    this.textarea.focus();
  }
  dispose() {
    this.disposed = true;
  }
  /** The user types (or pastes) a text. */
  type(text: string) {
    for (const h of this.personHandlers) h();
    for (const h of this.dataHandlers) h(text);
  }
  /** The terminal answers a query of its output. */
  answer(text: string) {
    for (const h of this.dataHandlers) h(text);
  }
}

/** The grid size the next fit gives. */
export const grid = { cols: 80, rows: 24 };

export class FakeFitAddon {
  terminal: FakeTerminal | null = null;
  fits = 0;
  fit() {
    this.fits++;
    if (this.terminal) Object.assign(this.terminal, grid);
  }
}

export class FakeResizeObserver {
  static all: FakeResizeObserver[] = [];
  observed: Element[] = [];
  constructor(private callback: ResizeObserverCallback) {
    FakeResizeObserver.all.push(this);
  }
  observe(el: Element) {
    this.observed.push(el);
  }
  unobserve() {}
  disconnect() {
    this.observed = [];
  }
  /** Every watch with an element reports a size change. */
  static reportAll() {
    for (const o of FakeResizeObserver.all) if (o.observed.length > 0) o.callback([], o as unknown as ResizeObserver);
  }
}
