import "../../support/mediaQuery";
import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { SftpPanel } from "../../../../src/components/Sftp/SftpPanel";
import { formatFileSize, formatModified, parentPath } from "../../../../src/components/Sftp/sftpPaths";
import type { SftpEntry } from "../../../../src/ipc/types";
import { savedFileName, shownName } from "../../../../src/model/remoteNames";
import { useRemoteFileStore } from "../../../../src/stores/remoteFileStore";
import { drawerTitle } from "../../../../src/components/Drawer/drawerModes";
import { useUIStore } from "../../../../src/stores/uiStore";
import { answerQuestions, type Answering } from "../../support/confirmations";
import { FakeBridge } from "../../support/fakeBridge";
import { byText, click, clickText, mount, settle, type Mounted } from "../../support/renderComponent";

const entry = (path: string, is_dir: boolean, extra: Partial<SftpEntry> = {}): SftpEntry => ({
  name: path.split("/").pop()!,
  path,
  is_dir,
  size: 100,
  modified: 1_700_000_000,
  ...extra,
});

// A remote file system of folder -> entries; unknown folders fail like the server does.
function remoteTree(bridge: FakeBridge, folders: Record<string, SftpEntry[]>) {
  bridge.answers.set("sftp_list", ({ path }) => {
    const list = folders[path as string];
    if (!list) throw "Failed to list directory: No such file";
    return list;
  });
}

let bridge: FakeBridge;
let view: Mounted;

const rows = () => [...view.container.querySelectorAll(".sftp-row .sftp-name")].map((e) => e.textContent);
const shownPath = () => view.container.querySelector(".sftp-path-text")!.textContent;
const errorShown = () => view.container.querySelector(".sftp-error-text")?.textContent ?? null;
const last = <T>(list: T[]) => list[list.length - 1];
const calls = (cmd: string) => bridge.calls.filter((c) => c.cmd === cmd).map((c) => c.args);
const row = (name: string) =>
  byText(view.container, ".sftp-row .sftp-name", name)[0].closest<HTMLElement>(".sftp-row")!;

async function openMenu(name: string) {
  await click(row(name), "contextmenu", { clientX: 40, clientY: 60 });
}

beforeEach(() => {
  bridge = new FakeBridge().install();
  useUIStore.getState().closeDrawer();
});
let answering: Answering | undefined;
afterEach(() => {
  view?.unmount();
  answering?.stop();
  answering = undefined;
  vi.restoreAllMocks();
});

describe("formatting", () => {
  it.each([
    [0, "0 B"],
    [512, "512 B"],
    [1024, "1 KB"],
    [1536, "1.5 KB"],
    [1_048_575, "1024 KB"],
    [5_242_880, "5 MB"],
    [1024 ** 4 * 3, "3 TB"],
    [1024 ** 5 * 2, "2048 TB"],
  ])("formatFileSize(%d) is %s", (bytes, text) => {
    expect(formatFileSize(bytes)).toBe(text);
  });

  it.each([[null], [0], [undefined]])("formatModified(%s) is ---", (value) => {
    expect(formatModified(value)).toBe("---");
  });

  it.each([
    ["/var/log", "/var"],
    ["/var", "/"],
    ["/home/", "/"],
    ["/", "/"],
  ])("the folder above %s is %s", (path, up) => {
    expect(parentPath(path)).toBe(up);
  });
});

describe("SftpPanel", () => {
  const home = [
    entry("/home/z.txt", false),
    entry("/home/b", true),
    entry("/home/a.txt", false),
    entry("/home/A", true),
  ];
  const root = [entry("/home", true), entry("/srv", true), entry("/empty.txt", false, { size: 0, modified: null })];

  beforeEach(() => remoteTree(bridge, { "/": root, "/home": home, "/srv": [] }));

  it("lists folders first, then files, each by name", async () => {
    view = await mount(SftpPanel, { sessionId: "s1" });
    expect(calls("sftp_list")).toEqual([{ sessionId: "s1", path: "/" }]);
    await click(row("home"));
    expect(rows()).toEqual(["A", "b", "a.txt", "z.txt"]);
    expect(shownPath()).toBe("/home");
    expect(view.container.querySelector(".sftp-count")!.textContent).toBe("4 Items");
  });

  it("shows 0 B and --- for an empty file without a time, --- as a folder's size", async () => {
    view = await mount(SftpPanel, { sessionId: "s1" });
    const cells = (name: string) => [...row(name).querySelectorAll("[role=cell]")].map((td) => td.textContent);
    expect(cells("empty.txt").slice(1)).toEqual(["0 B", "---"]);
    expect(cells("home")[1]).toBe("---");
  });

  it("disables up at / and goes from /home to /", async () => {
    view = await mount(SftpPanel, { sessionId: "s1" });
    const up = view.container.querySelector<HTMLButtonElement>('button[title="Up"]')!;
    expect(up.disabled).toBe(true);
    await click(row("home"));
    expect(up.disabled).toBe(false);
    await click(up);
    expect(last(calls("sftp_list"))).toEqual({ sessionId: "s1", path: "/" });
    expect(shownPath()).toBe("/");
  });

  it("keeps the old path after a failed listing; Try Again lists the old folder", async () => {
    view = await mount(SftpPanel, { sessionId: "s1" });
    await click(row("home"));
    remoteTree(bridge, { "/home": home });
    await click(row("b"));
    expect(errorShown()).toBe("Failed to list directory: No such file");
    expect(shownPath()).toBe("/home");
    await clickText(view.container, "button", "Try Again");
    expect(last(calls("sftp_list"))).toEqual({ sessionId: "s1", path: "/home" });
    expect(errorShown()).toBeNull();
    expect(rows()).toEqual(["A", "b", "a.txt", "z.txt"]);
  });

  it("selects a file on click and on right-click, which opens the menu", async () => {
    view = await mount(SftpPanel, { sessionId: "s1" });
    await click(row("empty.txt"));
    expect(row("empty.txt").className).toContain("selected");
    await openMenu("home");
    expect(row("home").className).toContain("selected");
    const menu = view.container.querySelector<HTMLElement>(".sftp-menu")!;
    expect([menu.style.left, menu.style.top]).toEqual(["40px", "60px"]);
    await click(view.container.querySelector(".sftp-menu-layer")!);
    expect(view.container.querySelector(".sftp-menu")).toBeNull();
  });

  it("offers Edit File and Download for files only; Edit File opens the editor drawer", async () => {
    view = await mount(SftpPanel, { sessionId: "s1" });
    await openMenu("home");
    const items = () => [...view.container.querySelectorAll(".sftp-menu button")].map((b) => b.textContent);
    expect(items()).toEqual(["Delete"]);
    await openMenu("empty.txt");
    expect(items()).toEqual(["Edit File", "Download", "Delete"]);
    await clickText(view.container, ".sftp-menu button", "Edit File");
    const ui = useUIStore.getState();
    expect([ui.drawerMode, ui.drawerData]).toEqual([
      "edit-file",
      { sessionId: "s1", filePath: "/empty.txt", fileName: "empty.txt" },
    ]);
  });

  it.each([
    ["/srv", "C:\\Users\\me\\notes.txt", "/srv/notes.txt"],
    ["/", "/home/me/notes.txt", "/notes.txt"],
  ])("uploads into %s with %s as %s, then reloads", async (dir, local, target) => {
    bridge.answers.set("plugin:dialog|open", () => [local]);
    bridge.answers.set("sftp_upload_file", () => null);
    view = await mount(SftpPanel, { sessionId: "s1" });
    if (dir !== "/") await click(row(dir.slice(1)));
    await clickText(view.container, "button", "Upload");
    expect(calls("plugin:dialog|open")).toEqual([{ options: { multiple: true, directory: false } }]);
    expect(calls("sftp_upload_file")).toEqual([{ sessionId: "s1", local, remote: target }]);
    expect(last(calls("sftp_list"))).toEqual({ sessionId: "s1", path: dir });
  });

  it("stops an upload at the first failing file, without a reload", async () => {
    bridge.answers.set("plugin:dialog|open", () => ["/l/one", "/l/two", "/l/three"]);
    bridge.answers.set("sftp_upload_file", ({ local }) => {
      if (local === "/l/two") throw "Selected local path is not a regular file";
      return null;
    });
    view = await mount(SftpPanel, { sessionId: "s1" });
    const listed = calls("sftp_list").length;
    await clickText(view.container, "button", "Upload");
    expect(calls("sftp_upload_file").map((a) => a.remote)).toEqual(["/one", "/two"]);
    expect(errorShown()).toBe("Upload failed: Selected local path is not a regular file");
    expect(calls("sftp_list").length).toBe(listed);
  });

  it("downloads to the chosen path with the entry's name suggested", async () => {
    bridge.answers.set("plugin:dialog|save", () => "/tmp/got.txt");
    bridge.answers.set("sftp_download_file", () => null);
    view = await mount(SftpPanel, { sessionId: "s1" });
    await openMenu("empty.txt");
    await clickText(view.container, ".sftp-menu button", "Download");
    expect(calls("plugin:dialog|save")).toEqual([{ options: { defaultPath: "empty.txt" } }]);
    expect(calls("sftp_download_file")).toEqual([{ sessionId: "s1", remote: "/empty.txt", local: "/tmp/got.txt" }]);
    expect(calls("sftp_list").length).toBe(1);
    expect(errorShown()).toBeNull();
  });

  it.each([
    [
      "the transfer",
      () => null,
      "Local file path must be absolute",
      "Download failed: Local file path must be absolute",
    ],
    ["the dialog", "boom", null, "Download failed: boom"],
  ])("shows a failure of %s behind Download failed:", async (_what, dialogFails, transferFails, text) => {
    bridge.answers.set("plugin:dialog|save", () => {
      if (typeof dialogFails === "string") throw dialogFails;
      return "rel/got.txt";
    });
    bridge.answers.set("sftp_download_file", () => {
      throw transferFails;
    });
    view = await mount(SftpPanel, { sessionId: "s1" });
    await openMenu("empty.txt");
    await clickText(view.container, ".sftp-menu button", "Download");
    expect(errorShown()).toBe(text);
  });

  it("changes nothing when the save or open dialog is cancelled", async () => {
    bridge.answers.set("plugin:dialog|save", () => null);
    bridge.answers.set("plugin:dialog|open", () => null);
    view = await mount(SftpPanel, { sessionId: "s1" });
    await openMenu("empty.txt");
    await clickText(view.container, ".sftp-menu button", "Download");
    await clickText(view.container, "button", "Upload");
    expect(bridge.calls.map((c) => c.cmd)).toEqual(["sftp_list", "plugin:dialog|save", "plugin:dialog|open"]);
    expect(errorShown()).toBeNull();
    expect(rows()).toEqual(["home", "srv", "empty.txt"]);
  });

  it("deletes a folder with the folder command after confirming, then reloads", async () => {
    answering = answerQuestions(true);
    bridge.answers.set("sftp_delete_dir", () => null);
    view = await mount(SftpPanel, { sessionId: "s1" });
    await openMenu("srv");
    await clickText(view.container, ".sftp-menu button", "Delete");
    expect(answering!.asked).toEqual(["Are you sure you want to delete srv?"]);
    expect(calls("sftp_delete_dir")).toEqual([{ sessionId: "s1", path: "/srv" }]);
    expect(calls("sftp_list").length).toBe(2);
  });

  it("shows a refused deletion in the error view; Try Again lists the folder again; a cancelled confirm sends nothing", async () => {
    answering = answerQuestions(false);
    bridge.answers.set("sftp_delete_dir", () => {
      throw "Failed to remove directory: Failure: Failure";
    });
    view = await mount(SftpPanel, { sessionId: "s1" });
    await openMenu("home");
    await clickText(view.container, ".sftp-menu button", "Delete");
    expect(calls("sftp_delete_dir")).toEqual([]);
    answering!.answer = true;
    await openMenu("home");
    await clickText(view.container, ".sftp-menu button", "Delete");
    expect(errorShown()).toBe("Delete failed: Failed to remove directory: Failure: Failure");
    expect(rows()).toEqual([]);
    expect(calls("sftp_list").length).toBe(1);
    await clickText(view.container, "button", "Try Again");
    expect(errorShown()).toBeNull();
    expect(last(calls("sftp_list"))).toEqual({ sessionId: "s1", path: "/" });
    expect(rows()).toEqual(["home", "srv", "empty.txt"]);
  });

  it("drops the answer of a listing that a newer one superseded", async () => {
    let release: (v: SftpEntry[]) => void = () => undefined;
    bridge.answers.set("sftp_list", ({ path }) =>
      path === "/home" ? new Promise<SftpEntry[]>((r) => (release = r)) : root,
    );
    view = await mount(SftpPanel, { sessionId: "s1" });
    await click(row("home"));
    await click(view.container.querySelector('button[title="Refresh"]')!);
    release(home);
    await settle();
    expect(shownPath()).toBe("/");
    expect(rows()).toEqual(["home", "srv", "empty.txt"]);
  });

  it("starts at / whenever its session changes, and again at / when it appears once more", async () => {
    view = await mount(SftpPanel, { sessionId: "s1" });
    await click(row("home"));
    await view.rerender(SftpPanel, { sessionId: "s2" });
    expect(last(calls("sftp_list"))).toEqual({ sessionId: "s2", path: "/" });
    expect(shownPath()).toBe("/");
    await view.rerender(SftpPanel, { sessionId: "s1" });
    expect(last(calls("sftp_list"))).toEqual({ sessionId: "s1", path: "/" });
    expect(shownPath()).toBe("/");
    expect(rows()).toEqual(["home", "srv", "empty.txt"]);
    await click(row("home"));
    view.unmount();
    view = await mount(SftpPanel, { sessionId: "s1" });
    expect(last(calls("sftp_list"))).toEqual({ sessionId: "s1", path: "/" });
    expect(shownPath()).toBe("/");
  });

  it("reloads the folder shown when a file of it is saved, and no other", async () => {
    bridge.answers.set("sftp_write_file", () => null);
    view = await mount(SftpPanel, { sessionId: "s1" });
    await click(row("home"));
    const listed = calls("sftp_list").length;
    const save = async (sessionId: string, path: string) => {
      await act(() => useRemoteFileStore.getState().writeFile(sessionId, path, "new text"));
      await settle();
    };
    await save("s1", "/elsewhere/a.txt");
    await save("s2", "/home/a.txt");
    expect(calls("sftp_list").length).toBe(listed);
    await save("s1", "/home/a.txt");
    expect(calls("sftp_list").length).toBe(listed + 1);
    expect(last(calls("sftp_list"))).toEqual({ sessionId: "s1", path: "/home" });
  });

  it("draws only the rows in view of a long folder and the rest as it scrolls", async () => {
    const many = Array.from({ length: 5000 }, (_, i) => entry(`/big/f${String(i).padStart(5, "0")}.txt`, false));
    remoteTree(bridge, { "/": many });
    view = await mount(SftpPanel, { sessionId: "s1" });
    expect(view.container.querySelector(".sftp-count")!.textContent).toBe("5000 Items");
    const drawn = rows();
    expect(drawn[0]).toBe("f00000.txt");
    expect(drawn.length).toBeLessThan(100);
    const box = view.container.querySelector<HTMLElement>(".sftp-table")!;
    box.scrollTop = 4990 * 26;
    await click(box, "scroll");
    expect(rows()).toContain("f04999.txt");
    expect(rows()).not.toContain("f00000.txt");
    await click(row("f04999.txt"));
    expect(row("f04999.txt").className).toContain("selected");
  });

  // Work started on s1 that ends after the panel moved to s2 must not touch s2's panel.
  it.each([
    ["a deletion", "sftp_delete_file", "Delete"],
    ["an upload", "sftp_upload_file", "Upload"],
  ])("%s that ends after a switch to another session leaves that session's panel alone", async (_what, cmd, button) => {
    const folders: Record<string, SftpEntry[]> = {
      s1: [entry("/only-on-one.txt", false)],
      s2: [entry("/two.txt", false)],
    };
    bridge.answers.set("sftp_list", ({ sessionId }) => folders[sessionId as string]);
    bridge.answers.set("plugin:dialog|open", () => ["/tmp/up.txt"]);
    let finish: (failure?: string) => void = () => undefined;
    bridge.answers.set(
      cmd,
      () => new Promise((resolve, reject) => (finish = (failure) => (failure ? reject(failure) : resolve(null)))),
    );
    answering = answerQuestions(true);
    view = await mount(SftpPanel, { sessionId: "s1" });
    if (button === "Delete") await openMenu("only-on-one.txt");
    await clickText(view.container, button === "Delete" ? ".sftp-menu button" : "button", button);
    await view.rerender(SftpPanel, { sessionId: "s2" });
    expect(rows()).toEqual(["two.txt"]);
    const listed = calls("sftp_list").length;
    finish();
    await settle();
    expect(calls("sftp_list").length).toBe(listed);
    expect(rows()).toEqual(["two.txt"]);
    expect(view.container.querySelector(".sftp-refresh-spinning, .animate-spin")).toBeNull();

    await view.rerender(SftpPanel, { sessionId: "s1" });
    if (button === "Delete") await openMenu("only-on-one.txt");
    await clickText(view.container, button === "Delete" ? ".sftp-menu button" : "button", button);
    await view.rerender(SftpPanel, { sessionId: "s2" });
    finish("Failure");
    await settle();
    expect(errorShown()).toBeNull();
    expect(rows()).toEqual(["two.txt"]);
  });

  it("shows Scanning Directory... while the first listing is under way", async () => {
    bridge.answers.set("sftp_list", () => new Promise(() => undefined));
    view = await mount(SftpPanel, { sessionId: "s1" });
    expect(view.container.querySelector(".sftp-scanning")!.textContent).toBe("Scanning Directory...");
  });
});

describe("names a server chose", () => {
  it.each([
    ["\u202Etxt.exe", "\\u202Etxt.exe"],
    ["a\u2066b\u2069\u200E\u200F", "a\\u2066b\\u2069\\u200E\\u200F"],
    ["plain.txt", "plain.txt"],
    // zero-width spaces and joiners, the Arabic letter mark
    ["a\u200Bb\u200C\u200Dc\u061C", "a\\u200Bb\\u200C\\u200Dc\\u061C"],
    // line and paragraph separators
    ["line\u2028para\u2029", "line\\u2028para\\u2029"],
    // the byte order mark, the word joiner and the invisible operators
    ["\uFEFFbom\u2060\u2061\u2062\u2063\u2064", "\\uFEFFbom\\u2060\\u2061\\u2062\\u2063\\u2064"],
    // the soft hyphen and the Mongolian vowel separator
    ["soft\u00ADhyphen\u180E", "soft\\u00ADhyphen\\u180E"],
    // Hangul fillers, drawn as blank
    ["\u115F\u1160\u3164\uFFA0", "\\u115F\\u1160\\u3164\\uFFA0"],
    // a variation selector and the combining grapheme joiner
    ["a\uFE0F\u034Fb", "a\\uFE0F\\u034Fb"],
    // past the first plane: a tag character and a variation selector of the supplement
    ["tag\u{E0041}\u{E0100}", "tag\\u{E0041}\\u{E0100}"],
    // control characters, and the object replacement character that the web view draws as nothing
    ["bell\u0007\ttab\n\u0085\uFFFC", "bell\\u0007\\u0009tab\\u000A\\u0085\\uFFFC"],
    // what a person sees stays as it is: letters of any script, symbols, spaces of any width
    ["café 日本 😀 a\u00A0b\u3000c", "café 日本 😀 a\u00A0b\u3000c"],
    // bytes that are not UTF-8, which the backend sends as lone surrogates; a lone surrogate of no byte
    ["bad\uDCFF", "bad\\xFF"],
    ["\uDCC3(x\uDC80", "\\xC3(x\\x80"],
    ["a\uD83D", "a\\uD83D"],
    // a name that would show as nothing is escaped throughout
    ["\u00A0\u00A0", "\\u00A0\\u00A0"],
    ["   ", "\\u0020\\u0020\\u0020"],
    ["\u3000\u2800\u2003", "\\u3000\\u2800\\u2003"],
    [" \u00A0x", " \u00A0x"],
  ])("shownName(%j) is %j", (name, shown) => {
    expect(shownName(name)).toBe(shown);
  });

  it("shows a folder's invisible characters in the path header too", async () => {
    const folder = "/a\u200Bb\u2060";
    remoteTree(bridge, { "/": [entry(folder, true)], [folder]: [entry(`${folder}/x.txt`, false)] });
    view = await mount(SftpPanel, { sessionId: "s1" });
    await click(row("a\\u200Bb\\u2060"));
    expect(rows()).toEqual(["x.txt"]);
    expect(shownPath()).toBe("/a\\u200Bb\\u2060");
    expect(view.container.querySelector(".sftp-path")!.getAttribute("title")).toBe("/a\\u200Bb\\u2060");
  });

  it.each([
    ["../../../../tmp/x/dotdot.txt", "dotdot.txt"],
    ["/tmp/x/abs.txt", "abs.txt"],
    ["a\u0000b\u0001\n\u007F\u009Fc.txt", "abc.txt"],
    ["folder/", "folder"],
    ["..", "download"],
    ["/", "download"],
    ["\u0007\u0008", "download"],
    ["\u202Etxt.exe", "txt.exe"],
    ["bad\uDCFF.txt", "bad\\xFF.txt"],
  ])("savedFileName(%j) is %j", (name, saved) => {
    expect(savedFileName(name)).toBe(saved);
  });

  it("shows the escapes in the list, the menu, the delete question and the editor's title", async () => {
    const name = "\u202Etxt.exe";
    remoteTree(bridge, { "/": [entry(`/${name}`, false)] });
    answering = answerQuestions(false);
    view = await mount(SftpPanel, { sessionId: "s1" });
    expect(rows()).toEqual(["\\u202Etxt.exe"]);
    await openMenu("\\u202Etxt.exe");
    expect(view.container.querySelector(".sftp-menu-title")!.textContent).toBe("\\u202Etxt.exe");
    await clickText(view.container, ".sftp-menu button", "Delete");
    expect(answering!.asked).toEqual(["Are you sure you want to delete \\u202Etxt.exe?"]);
    expect(drawerTitle("edit-file", { filePath: `/srv/${name}` })).toBe("Edit \\u202Etxt.exe");
  });

  it("sends a name's bytes that are not UTF-8 back as the backend gave them, for every action", async () => {
    const name = "bad\uDCFF";
    remoteTree(bridge, { "/": [entry(`/${name}`, false)] });
    answering = answerQuestions(true);
    bridge.answers.set("plugin:dialog|save", () => "/tmp/bad");
    bridge.answers.set("sftp_download_file", () => null);
    bridge.answers.set("sftp_delete_file", () => null);
    view = await mount(SftpPanel, { sessionId: "s1" });
    expect(rows()).toEqual(["bad\\xFF"]);
    await openMenu("bad\\xFF");
    await clickText(view.container, ".sftp-menu button", "Download");
    expect(calls("plugin:dialog|save")).toEqual([{ options: { defaultPath: "bad\\xFF" } }]);
    expect(calls("sftp_download_file")).toEqual([{ sessionId: "s1", remote: `/${name}`, local: "/tmp/bad" }]);
    await openMenu("bad\\xFF");
    await clickText(view.container, ".sftp-menu button", "Edit File");
    expect(useUIStore.getState().drawerData).toEqual({ sessionId: "s1", filePath: `/${name}`, fileName: name });
    await openMenu("bad\\xFF");
    await clickText(view.container, ".sftp-menu button", "Delete");
    expect(answering!.asked).toEqual(["Are you sure you want to delete bad\\xFF?"]);
    expect(calls("sftp_delete_file")).toEqual([{ sessionId: "s1", path: `/${name}` }]);
  });

  it("suggests only a safe last part of the remote name for a download", async () => {
    remoteTree(bridge, { "/": [entry("/x", false, { name: "../../../../tmp/x/dotdot.txt" })] });
    bridge.answers.set("plugin:dialog|save", () => null);
    view = await mount(SftpPanel, { sessionId: "s1" });
    await openMenu("../../../../tmp/x/dotdot.txt");
    await clickText(view.container, ".sftp-menu button", "Download");
    expect(calls("plugin:dialog|save")).toEqual([{ options: { defaultPath: "dotdot.txt" } }]);
  });
});
