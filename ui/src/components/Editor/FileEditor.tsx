// Edits one remote text file of a session in place: loads it whole, highlights it by its
// extension, writes it back whole on "Save Changes" or Cmd/Ctrl+S.
import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import { errorText } from "../../ipc/errorText";
import { shownName } from "../../model/remoteNames";
import { useRemoteFileStore } from "../../stores/remoteFileStore";
import { useUIStore } from "../../stores/uiStore";
import { Icon } from "../common/icons";
import { createCodeEditor, type CodeEditor } from "./codeEditor";
import { languageOf } from "./fileLanguage";
import { lineBreakOf, lineCount } from "./lineBreaks";
import "../common/buttons.css";
import "../Forms/Forms.css";
import "../Keys/Keys.css";
import "./FileEditor.css";

export interface FileEditorProps {
  sessionId: string;
  filePath: string;
  onSaved: () => void;
  onCancel: () => void;
}

function prefersLight(theme: string): boolean {
  return theme === "light" || (theme === "system" && !window.matchMedia("(prefers-color-scheme: dark)").matches);
}

export function FileEditor({ sessionId, filePath, onSaved, onCancel }: FileEditorProps) {
  const [text, setText] = useState("");
  const [loading, setLoading] = useState(true);
  const [loaded, setLoaded] = useState(false);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [cursor, setCursor] = useState({ line: 1, col: 1 });
  const light = prefersLight(useUIStore((s) => s.theme));
  const language = languageOf(filePath);

  const textNow = useRef("");
  const lineBreak = useRef("\n");
  const lightNow = useRef(light);
  lightNow.current = light;
  const editorBox = useRef<HTMLDivElement>(null);
  const editor = useRef<CodeEditor | null>(null);
  const latestSave = useRef(0);
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  useEffect(() => {
    let current = true;
    textNow.current = "";
    setText("");
    setLoading(true);
    setLoaded(false);
    setError(null);
    useRemoteFileStore
      .getState()
      .readFile(sessionId, filePath)
      .then(
        (content) => {
          if (!current) return;
          textNow.current = content;
          lineBreak.current = lineBreakOf(content);
          setText(content);
          setLoaded(true);
        },
        (e) => current && setError(`Failed to load file: ${errorText(e)}`),
      )
      .finally(() => current && setLoading(false));
    return () => {
      current = false;
    };
  }, [sessionId, filePath]);

  useEffect(() => {
    if (loading || !editorBox.current) return;
    const made = createCodeEditor({
      parent: editorBox.current,
      text: textNow.current,
      lineBreak: lineBreak.current,
      grammar: language.grammar(),
      light: lightNow.current,
      editable: loaded,
      onText: (t) => {
        textNow.current = t;
        setText(t);
      },
      onCursor: (line, col) => setCursor((c) => (c.line === line && c.col === col ? c : { line, col })),
    });
    editor.current = made;
    return () => {
      made.destroy();
      editor.current = null;
    };
    // The editor is made once per load; later text changes come from the editor itself.
  }, [loading, loaded, filePath]);

  useEffect(() => editor.current?.setLight(light), [light]);

  // Only the newest save decides what is shown; a later one waits for the earlier ones.
  async function saveFile() {
    if (!loaded) return;
    const mine = ++latestSave.current;
    setSaving(true);
    setError(null);
    try {
      await useRemoteFileStore.getState().writeFile(sessionId, filePath, textNow.current);
      if (mounted.current && mine === latestSave.current) onSaved();
    } catch (e) {
      if (mine === latestSave.current) setError(`Failed to save file: ${errorText(e)}`);
    }
    if (mine === latestSave.current) setSaving(false);
  }

  function onKeyDown(e: KeyboardEvent) {
    if (e.key === "s" && (e.metaKey || e.ctrlKey)) {
      e.preventDefault();
      void saveFile();
    }
  }

  if (loading) {
    return (
      <div className="file-editor-loading">
        <Icon name="spinner" size={22} className="animate-spin" />
        <span>Loading Remote File...</span>
      </div>
    );
  }

  return (
    <div className="file-editor" onKeyDown={onKeyDown}>
      <div className="editor-frame">
        <div className="editor-header">
          <span className="editor-language">{language.label}</span>
          <span className="editor-path" title={shownName(filePath)}>
            {shownName(filePath)}
          </span>
          <span className="editor-dots" aria-hidden="true">
            <i className="red" />
            <i className="yellow" />
            <i className="green" />
          </span>
        </div>
        <div className="editor-body" ref={editorBox} />
        <div className="editor-status">
          <span>
            {text.length} chars | {lineCount(text, lineBreak.current)} lines
          </span>
          <span>
            Ln {cursor.line}, Col {cursor.col}
          </span>
        </div>
      </div>
      {error !== null && (
        <div className="editor-error" role="alert">
          <Icon name="alert" size={14} />
          <span>{error}</span>
        </div>
      )}
      <div className="editor-buttons">
        <button type="button" className="secondary-button" onClick={onCancel}>
          Cancel
        </button>
        <button
          type="button"
          className="primary-button editor-save"
          disabled={saving || !loaded}
          onClick={() => void saveFile()}
        >
          {saving ? (
            <Icon name="spinner" size={14} className="animate-spin" />
          ) : (
            <>
              <Icon name="save" size={14} />
              Save Changes
            </>
          )}
        </button>
      </div>
    </div>
  );
}
