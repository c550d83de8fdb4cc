import { scheme } from "../../support/mediaQuery";
import { EditorView } from "@codemirror/view";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { Drawer } from "../../../../src/components/Drawer/Drawer";
import { FileEditor, type FileEditorProps } from "../../../../src/components/Editor/FileEditor";
import { fileExtension, languageOf } from "../../../../src/components/Editor/fileLanguage";
import { DEFAULT_INDENT, indentationOf } from "../../../../src/components/Editor/fileIndent";
import { lineBreakOf, lineCount } from "../../../../src/components/Editor/lineBreaks";
import { useRemoteFileStore } from "../../../../src/stores/remoteFileStore";
import { useDialogStore } from "../../../../src/stores/dialogStore";
import { useUIStore } from "../../../../src/stores/uiStore";
import { FakeBridge } from "../../support/fakeBridge";
import { byText, click, mount, pressKey, settle, type Mounted } from "../../support/renderComponent";

describe("language by extension", () => {
  it.each([
    ["/srv/app/index.js", "JavaScript"],
    ["/srv/app/App.jsx", "React JS"],
    ["/srv/app/main.ts", "TypeScript"],
    ["app.TSX", "React TS"],
    ["/etc/data.json", "JSON"],
    ["/etc/compose.yml", "YAML"],
    ["/etc/compose.YAML", "YAML"],
    ["/opt/run.py", "Python"],
    ["/src/main.rs", "Rust"],
    ["/var/www/index.html", "HTML"],
    ["/var/www/site.css", "CSS"],
    ["/etc/nginx/nginx.conf", "Plain Text"],
    ["/opt/app.d/Makefile", "Plain Text"],
    ["Makefile", "Plain Text"],
    ["/tmp/x.constructor", "Plain Text"],
  ])("%s is %s", (path, label) => {
    expect(languageOf(path).label).toBe(label);
  });

  it("plain text has no grammar; the others have one", () => {
    expect(languageOf("/etc/hosts").grammar()).toBeNull();
    expect(languageOf("a.ts").grammar()).not.toBeNull();
  });

  it.each([
    ["/opt/app.d/Makefile", "d/makefile"],
    ["Makefile", "makefile"],
    ["a.TAR.GZ", "gz"],
  ])("the extension of %s is %s", (path, ext) => {
    expect(fileExtension(path)).toBe(ext);
  });
});

describe("line breaks", () => {
  it.each([
    ["", "\n"],
    ["one line", "\n"],
    ["a\nb\r\n", "\n"],
    ["a\r\nb\n", "\r\n"],
    ["\r\n", "\r\n"],
    ["a\rb\nc", "\r"],
  ])("the first break of %j is %j", (text, lineBreak) => {
    expect(lineBreakOf(text)).toBe(lineBreak);
  });

  it.each([
    ["", "\n", 1],
    ["a", "\n", 1],
    ["a\n", "\n", 2],
    ["a\r\nb\r\n", "\r\n", 3],
    ["a\rb", "\n", 1],
  ])("%j with %j has %d lines", (text, lineBreak, lines) => {
    expect(lineCount(text, lineBreak)).toBe(lines);
  });
});

interface Deferred<T> {
  promise: Promise<T>;
  resolve: (v: T) => void;
  reject: (e: unknown) => void;
}
function deferred<T>(): Deferred<T> {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => ((resolve = res), (reject = rej)));
  return { promise, resolve, reject };
}

describe("indentation", () => {
  it.each([
    ["tabs", "int main() {\n\treturn 0;\n\tif (x) {\n\t\ty();\n\t}\n}\n", "\t"],
    ["four spaces", "def f():\n    if x:\n        y()\n    return 1\n", "    "],
    ["two spaces, CRLF", "a:\r\n  b:\r\n    c: 1\r\n", "  "],
    ["a comment's one-space step is no unit", "/*\n * a\n */\nf() {\n    g();\n}\n", "    "],
    ["mostly tabs, one spaced line", "{\n\ta\n\tb\n  c\n}\n", "\t"],
    ["no indentation", "one\ntwo\n", DEFAULT_INDENT],
    ["empty", "", DEFAULT_INDENT],
  ])("indentation: %s", (_n, text, unit) => {
    expect(indentationOf(text)).toBe(unit);
  });
});

describe("FileEditor", () => {
  // jsdom lays nothing out; the editor measures text ranges all the same.
  Range.prototype.getClientRects ??= () => [] as unknown as DOMRectList;
  Range.prototype.getBoundingClientRect ??= () => new DOMRect();
  let bridge: FakeBridge;
  let view: Mounted | null = null;
  let files: Record<string, string>;
  let writes: { remote: string; content: string }[];
  let props: FileEditorProps;

  beforeEach(() => {
    bridge = new FakeBridge().install();
    files = {};
    writes = [];
    bridge.answers.set("sftp_read_file", ({ remote }) => {
      const text = files[remote as string];
      if (text === undefined) throw "Failed to open remote file: No such file";
      return text;
    });
    bridge.answers.set("sftp_write_file", ({ remote, content }) => {
      writes.push({ remote: remote as string, content: content as string });
      files[remote as string] = content as string;
      return null;
    });
    props = { sessionId: "s1", filePath: "/srv/notes.txt", onSaved: vi.fn(), onCancel: vi.fn() };
    useUIStore.setState({ theme: "dark" });
  });
  afterEach(() => {
    view?.unmount();
    view = null;
  });

  const editorView = () => EditorView.findFromDOM(document.querySelector<HTMLElement>(".cm-editor")!)!;
  const status = () => document.querySelector(".editor-status")!.textContent;
  const errorShown = () => document.querySelector(".editor-error")?.textContent ?? null;
  const saveButton = () => document.querySelector<HTMLButtonElement>(".editor-save")!;
  const ctrlS = (init: KeyboardEventInit = { ctrlKey: true }, key = "s") =>
    pressKey(document.querySelector(".cm-content")!, key, init);
  async function edit(change: { from: number; to?: number; insert: string }) {
    editorView().dispatch({ changes: change, selection: { anchor: change.from + change.insert.length } });
    await settle();
  }
  async function open(path = props.filePath) {
    view = await mount(FileEditor, { ...props, filePath: path });
  }

  it("shows only the spinner while loading, then the text with its label, path and status", async () => {
    const answer = deferred<string>();
    bridge.answers.set("sftp_read_file", () => answer.promise);
    await open("/srv/app.py");
    expect(view!.container.textContent).toBe("Loading Remote File...");
    answer.resolve("print(1)\nprint(2)\n");
    await settle();
    expect(editorView().state.doc.toString()).toBe("print(1)\nprint(2)\n");
    expect(document.querySelector(".editor-language")!.textContent).toBe("Python");
    expect(document.querySelector(".editor-path")!.getAttribute("title")).toBe("/srv/app.py");
    expect(status()).toBe("18 chars | 3 lines" + "Ln 1, Col 1");
    expect(bridge.calls).toEqual([{ cmd: "sftp_read_file", args: { sessionId: "s1", remote: "/srv/app.py" } }]);
  });

  it("the status counts an empty file as 1 line, an emoji as two UTF-16 units in the count and the column, and follows the cursor", async () => {
    files[props.filePath] = "";
    await open();
    expect(status()).toBe("0 chars | 1 lines" + "Ln 1, Col 1");
    await edit({ from: 0, insert: "ab\n😀x" });
    expect(status()).toBe("6 chars | 2 lines" + "Ln 2, Col 4");
    await edit({ from: 6, insert: "日本" });
    expect(status()).toBe("8 chars | 2 lines" + "Ln 2, Col 6");
  });

  it.each([
    ["File exceeds 5 MB editor limit"],
    ["File is not valid UTF-8 text: invalid utf-8 sequence of 1 bytes from index 0"],
    ["Session not found"],
  ])("a failed load shows %j behind its prefix; neither the button nor Ctrl+S writes", async (text) => {
    bridge.answers.set("sftp_read_file", () => {
      throw text;
    });
    await open();
    expect(errorShown()).toBe(`Failed to load file: ${text}`);
    expect(editorView().state.doc.length).toBe(0);
    expect(editorView().state.readOnly).toBe(true);
    expect(saveButton().disabled).toBe(true);
    expect(await ctrlS()).toBe(true);
    await click(saveButton());
    expect(writes).toEqual([]);
    await click(byText(view!.container, "button", "Cancel")[0]);
    expect(props.onCancel).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["LF", "server {\n  listen 80;\n}\n", "server {\n  listen 8080;\n}\n"],
    ["CRLF", "server {\r\n  listen 80;\r\n}\r\n", "server {\r\n  listen 8080;\r\n}\r\n"],
    ["no final newline", "server {\n  listen 80;\n}", "server {\n  listen 8080;\n}"],
    ["CRLF without a final newline", "a\r\n  listen 80;", "a\r\n  listen 8080;"],
    ["a stray CR in an LF file", "a\rb\n  listen 80;\n", "a\rb\n  listen 8080;\n"],
  ])("Ctrl+S writes the edited %s file byte for byte and closes", async (_n, before, after) => {
    files[props.filePath] = before;
    await open();
    // Editor positions count a line break as one, whatever its bytes.
    const at = editorView().state.doc.toString().indexOf("80;");
    await edit({ from: at + 2, insert: "80" });
    expect(await ctrlS()).toBe(true);
    await settle();
    expect(writes).toEqual([{ remote: props.filePath, content: after }]);
    expect(props.onSaved).toHaveBeenCalledTimes(1);
  });

  it("Enter in a CRLF file inserts CRLF", async () => {
    files[props.filePath] = "a\r\nb";
    await open();
    await edit({ from: 1, insert: editorView().state.lineBreak });
    await click(saveButton());
    expect(writes[0].content).toBe("a\r\n\r\nb");
  });

  it.each([
    ["Ctrl+Shift+S", { ctrlKey: true, shiftKey: true }, "S"],
    ["plain s", {}, "s"],
  ])("%s does not save", async (_n, init, key) => {
    files[props.filePath] = "x";
    await open();
    expect(await ctrlS(init, key)).toBe(false);
    expect(writes).toEqual([]);
  });

  it("Cmd+S saves as Ctrl+S does", async () => {
    files[props.filePath] = "x";
    await open();
    await ctrlS({ metaKey: true });
    expect(writes).toHaveLength(1);
  });

  it("a refused write shows its text, keeps the edit and does not close", async () => {
    files[props.filePath] = "old";
    bridge.answers.set("sftp_write_file", () => {
      throw "Failed to open remote file for writing: Permission denied";
    });
    await open();
    await edit({ from: 3, insert: " edited" });
    await click(saveButton());
    expect(errorShown()).toBe("Failed to save file: Failed to open remote file for writing: Permission denied");
    expect(props.onSaved).not.toHaveBeenCalled();
    expect(editorView().state.sliceDoc()).toBe("old edited");
    expect(saveButton().disabled).toBe(false);
  });

  it("a save started while another runs waits for it; only the newest decides", async () => {
    files[props.filePath] = "v0";
    const answers = [deferred<null>(), deferred<null>()];
    const sent: string[] = [];
    bridge.answers.set("sftp_write_file", ({ content }) => {
      sent.push(content as string);
      return answers[sent.length - 1].promise;
    });
    await open();
    await edit({ from: 2, insert: "-1" });
    await ctrlS();
    expect(saveButton().disabled).toBe(true);
    await edit({ from: 4, insert: "-2" });
    await ctrlS();
    expect(sent).toEqual(["v0-1"]);
    answers[0].reject("Failed to write remote file: connection lost");
    await settle();
    expect(sent).toEqual(["v0-1", "v0-1-2"]);
    expect(errorShown()).toBeNull();
    expect(props.onSaved).not.toHaveBeenCalled();
    answers[1].resolve(null);
    await settle();
    expect(props.onSaved).toHaveBeenCalledTimes(1);
  });

  it("a load of a file waits for a write of it still under way", async () => {
    const write = deferred<null>();
    bridge.answers.set("sftp_write_file", () => write.promise);
    files["/a"] = "before";
    const saving = useRemoteFileStore.getState().writeFile("s1", "/a", "after");
    const reading = useRemoteFileStore.getState().readFile("s1", "/a");
    const other = useRemoteFileStore
      .getState()
      .readFile("s1", "/b")
      .catch(() => "other file");
    await other;
    expect(bridge.calls.map((c) => c.cmd)).toEqual(["sftp_write_file", "sftp_read_file"]);
    files["/a"] = "after";
    write.resolve(null);
    await saving;
    expect(await reading).toBe("after");
  });

  it("the editor closes after a save only while it is still open", async () => {
    files[props.filePath] = "x";
    const write = deferred<null>();
    bridge.answers.set("sftp_write_file", () => write.promise);
    await open();
    await ctrlS();
    view!.unmount();
    view = null;
    write.resolve(null);
    await settle();
    expect(props.onSaved).not.toHaveBeenCalled();
  });

  it.each([
    ["light", true, true],
    ["dark", false, false],
    ["system", true, false],
    ["system", false, true],
  ])("theme %s with a dark system %s: light %s", async (theme, systemDark, light) => {
    scheme.dark = systemDark;
    useUIStore.setState({ theme });
    files[props.filePath] = "x";
    await open();
    expect(editorView().state.facet(EditorView.darkTheme)).toBe(!light);
  });

  it("a change of the theme redraws the editor in the other look", async () => {
    files[props.filePath] = "x";
    await open();
    await settle();
    useUIStore.setState({ theme: "light" });
    await settle();
    expect(editorView().state.facet(EditorView.darkTheme)).toBe(false);
  });

  it("the drawer in mode edit-file shows the editor under Edit and the file's name; a save closes it", async () => {
    files["/etc/nginx/nginx.conf"] = "worker_processes 1;\n";
    useUIStore
      .getState()
      .openDrawer("edit-file", { sessionId: "s1", filePath: "/etc/nginx/nginx.conf", fileName: "nginx.conf" });
    view = await mount(Drawer, {});
    expect(document.querySelector(".drawer-header h2")!.textContent).toBe("Edit nginx.conf");
    expect(document.querySelector(".editor-language")!.textContent).toBe("Plain Text");
    await ctrlS();
    expect(writes).toEqual([{ remote: "/etc/nginx/nginx.conf", content: "worker_processes 1;\n" }]);
    expect(useUIStore.getState().drawerMode).toBeNull();
  });

  it("the drawer without a path reads Edit File and loads the empty path of no session", async () => {
    useUIStore.getState().openDrawer("edit-file", {});
    view = await mount(Drawer, {});
    expect(document.querySelector(".drawer-header h2")!.textContent).toBe("Edit File");
    expect(bridge.calls).toEqual([{ cmd: "sftp_read_file", args: { sessionId: "", remote: "" } }]);
    await click(byText(view.container, "button", "Cancel")[0]);
    expect(useUIStore.getState().drawerMode).toBeNull();
  });

  it.each([
    ["Cancel", () => click(byText(document.body, "button", "Cancel")[0])],
    ["Escape", () => pressKey(document.querySelector(".drawer-close")!, "Escape")],
    ["the close button", () => click(document.querySelector(".drawer-close")!)],
    ["a click beside the panel", () => click(document.querySelector(".drawer-layer")!)],
  ])("%s closes the editor's drawer and drops the edit without asking", async (_n, close) => {
    files["/srv/notes.txt"] = "kept\n";
    const openEditor = async () => {
      useUIStore.getState().openDrawer("edit-file", { sessionId: "s1", filePath: "/srv/notes.txt" });
      await settle();
    };
    view = await mount(Drawer, {});
    await openEditor();
    await edit({ from: 0, insert: "unsaved " });
    expect(editorView().state.doc.toString()).toBe("unsaved kept\n");
    await close();
    await settle();
    expect(useUIStore.getState().drawerMode).toBeNull();
    expect(document.querySelector(".confirm-box")).toBeNull();
    expect(useDialogStore.getState().confirmations).toEqual([]);
    expect(writes).toEqual([]);
    await openEditor();
    expect(editorView().state.doc.toString()).toBe("kept\n");
  });
});
