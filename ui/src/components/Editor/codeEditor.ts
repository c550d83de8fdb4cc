// The code editor of the file editor: the editor component's standard set-up, Tab indenting
// as the file indents, the file's own line break, a light or dark look, and reports of text
// and cursor changes.
import { indentWithTab } from "@codemirror/commands";
import { indentUnit } from "@codemirror/language";
import { Compartment, EditorState, type Extension } from "@codemirror/state";
import { oneDark } from "@codemirror/theme-one-dark";
import { EditorView, keymap } from "@codemirror/view";
import { basicSetup } from "codemirror";
import { indentationOf } from "./fileIndent";

const FONT_FAMILY = "ui-monospace, SFMono-Regular, SF Mono, Menlo, Consolas, monospace";

const frame = EditorView.theme({
  "&": { height: "100%", fontSize: "12px" },
  "&.cm-focused": { outline: "none" },
  ".cm-scroller": { fontFamily: FONT_FAMILY, lineHeight: "1.625" },
});

const plainLight = EditorView.theme({ "&": { backgroundColor: "#ffffff" } }, { dark: false });

const look = (light: boolean): Extension => (light ? plainLight : oneDark);

export interface CodeEditorOptions {
  parent: HTMLElement;
  text: string;
  /** The line break the document keeps and writes back. */
  lineBreak: string;
  grammar: Extension | null;
  light: boolean;
  editable: boolean;
  onText: (text: string) => void;
  /** Line and column of the main cursor, both from 1. */
  onCursor: (line: number, col: number) => void;
}

export interface CodeEditor {
  setLight: (light: boolean) => void;
  destroy: () => void;
}

export function createCodeEditor(o: CodeEditorOptions): CodeEditor {
  const theme = new Compartment();
  const view = new EditorView({
    parent: o.parent,
    state: EditorState.create({
      doc: o.text,
      extensions: [
        basicSetup,
        keymap.of([indentWithTab]),
        indentUnit.of(indentationOf(o.text)),
        EditorState.lineSeparator.of(o.lineBreak),
        EditorState.readOnly.of(!o.editable),
        EditorView.editable.of(o.editable),
        o.grammar ?? [],
        frame,
        theme.of(look(o.light)),
        EditorView.updateListener.of((update) => {
          if (update.docChanged) o.onText(update.state.sliceDoc());
          if (update.docChanged || update.selectionSet) {
            const head = update.state.selection.main.head;
            const line = update.state.doc.lineAt(head);
            o.onCursor(line.number, head - line.from + 1);
          }
        }),
      ],
    }),
  });
  // Escape belongs to the editor (it closes its lists and panels, and lets the next Tab move
  // the focus out), so it does not also close the drawer around it.
  view.dom.addEventListener("keydown", (e) => {
    if (e.key === "Escape") e.preventDefault();
  });
  return {
    setLight: (light) => view.dispatch({ effects: theme.reconfigure(look(light)) }),
    destroy: () => view.destroy(),
  };
}
