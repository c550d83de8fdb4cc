// The saved shell commands: list, search, run in the active terminal, copy, delete, create.
import { useEffect, useRef, useState, type FormEvent } from "react";
import type { Snippet } from "../../ipc/types";
import { useHostStore } from "../../stores/hostStore";
import { useSnippetStore } from "../../stores/snippetStore";
import { useWorkspaceStore } from "../../stores/workspaceStore";
import { Field } from "../common/Field";
import { Icon } from "../common/icons";
import { runInActiveTerminal } from "./runInActiveTerminal";
import "../common/buttons.css";
import "../Forms/Forms.css";
import "../Keys/Keys.css";
import "./SnippetsPanel.css";

const RAN_MARK_MS = 1000;
const COPIED_MARK_MS = 2000;
const PUSH_DELAY_MS = 100;

/** All snippets for a blank search; else those whose name or command holds it, in lower case. */
export function filterSnippets(snippets: readonly Snippet[], search: string): Snippet[] {
  if (search.trim() === "") return [...snippets];
  const needle = search.toLowerCase();
  return snippets.filter((s) => s.name.toLowerCase().includes(needle) || s.command.toLowerCase().includes(needle));
}

function pushSoon(): void {
  setTimeout(() => {
    useHostStore
      .getState()
      .pushToCloud()
      .catch((error) => console.error("[Sync] Snippet push error:", error));
  }, PUSH_DELAY_MS);
}

/** A snippet id shown with a done mark, cleared by itself after `ms`. */
function useDoneMark(ms: number): [string | null, (id: string) => void] {
  const [id, setId] = useState<string | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout>>();
  useEffect(() => () => clearTimeout(timer.current), []);
  const mark = (next: string) => {
    clearTimeout(timer.current);
    setId(next);
    timer.current = setTimeout(() => setId(null), ms);
  };
  return [id, mark];
}

export function SnippetsPanel() {
  const snippets = useSnippetStore((s) => s.snippets);
  const sessionActive = useWorkspaceStore((s) => s.activeSessionId !== null);
  const [formOpen, setFormOpen] = useState(false);
  const [name, setName] = useState("");
  const [command, setCommand] = useState("");
  const [search, setSearch] = useState("");
  const [ranId, markRan] = useDoneMark(RAN_MARK_MS);
  const [copiedId, markCopied] = useDoneMark(COPIED_MARK_MS);

  const canSave = name.trim() !== "" && command.trim() !== "";

  function save(e: FormEvent) {
    e.preventDefault();
    if (!canSave) return;
    try {
      useSnippetStore.getState().addSnippet(name.trim(), command.trim());
    } catch (error) {
      // The snippet stays in memory when storage refuses it; the panel shows no error.
      console.error("Failed to store snippet:", error);
    }
    setName("");
    setCommand("");
    setFormOpen(false);
    pushSoon();
  }

  function run(snippet: Snippet) {
    if (runInActiveTerminal(snippet.command)) markRan(snippet.id);
  }

  function copy(snippet: Snippet) {
    navigator.clipboard?.writeText(snippet.command).then(
      () => markCopied(snippet.id),
      () => undefined,
    );
  }

  function remove(snippet: Snippet) {
    void useSnippetStore.getState().deleteSnippet(snippet.id);
    pushSoon();
  }

  if (formOpen) {
    return (
      <form className="drawer-form snippet-form" onSubmit={save}>
        <Field label="Snippet Name">
          <input autoFocus value={name} placeholder="e.g. Restart Nginx" onChange={(e) => setName(e.target.value)} />
        </Field>
        <Field label="Command">
          <textarea
            className="snippet-command-input"
            rows={5}
            value={command}
            spellCheck={false}
            placeholder="sudo systemctl restart nginx"
            onChange={(e) => setCommand(e.target.value)}
          />
        </Field>
        <div className="snippet-form-buttons">
          <button type="button" className="secondary-button" onClick={() => setFormOpen(false)}>
            Cancel
          </button>
          <button type="submit" className="primary-button" disabled={!canSave}>
            Save Snippet
          </button>
        </div>
      </form>
    );
  }

  const shown = filterSnippets(snippets, search);
  return (
    <div className="snippets-panel">
      <button type="button" className="snippet-create" onClick={() => setFormOpen(true)}>
        <Icon name="plus" size={14} />
        Create Snippet
      </button>
      <div className="search-field snippet-search">
        <Icon name="search" size={14} />
        <input value={search} placeholder="Search snippets..." onChange={(e) => setSearch(e.target.value)} />
      </div>
      {snippets.length === 0 ? (
        <div className="snippets-empty">
          <Icon name="terminal" size={24} />
          <p>No snippets yet.</p>
          <p className="snippets-empty-hint">Save your frequent commands here.</p>
        </div>
      ) : shown.length === 0 ? (
        <div className="snippets-empty">
          <p>No matches found.</p>
        </div>
      ) : (
        <ul className="snippet-list">
          {shown.map((snippet) => (
            <li key={snippet.id} className="snippet-card">
              <div className="snippet-card-head">
                <span className="snippet-name">{snippet.name}</span>
                <div className="snippet-actions">
                  <button
                    type="button"
                    className="snippet-action"
                    title={sessionActive ? "Run in active terminal" : "No active session"}
                    disabled={!sessionActive}
                    onClick={() => run(snippet)}
                  >
                    <Icon
                      name={ranId === snippet.id ? "check" : "play"}
                      size={13}
                      className={ranId === snippet.id ? "done" : ""}
                    />
                  </button>
                  <button
                    type="button"
                    className="snippet-action"
                    title="Copy to clipboard"
                    onClick={() => copy(snippet)}
                  >
                    <Icon
                      name={copiedId === snippet.id ? "check" : "copy"}
                      size={13}
                      className={copiedId === snippet.id ? "done" : ""}
                    />
                  </button>
                  <button
                    type="button"
                    className="snippet-action danger"
                    title="Delete snippet"
                    onClick={() => remove(snippet)}
                  >
                    <Icon name="trash" size={13} />
                  </button>
                </div>
              </div>
              <pre className="snippet-command">{snippet.command}</pre>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
