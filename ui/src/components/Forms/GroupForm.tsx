// Add a top-level group or rename one.
import { useEffect, useRef, useState, type FormEvent } from "react";
import type { GroupTreeNode } from "../../ipc/types";
import { useHostStore } from "../../stores/hostStore";
import { Field } from "../common/Field";
import "../common/buttons.css";
import "./Forms.css";

export interface GroupFormProps {
  mode: "add-group" | "edit-group";
  groupId?: string;
  onComplete: () => void;
}

/** The group's name, found at any depth; "" when there is none. */
export function groupName(nodes: readonly GroupTreeNode[], id: string): string {
  for (const node of nodes) {
    if (node.group.id === id) return node.group.name;
    const below = groupName(node.children, id);
    if (below) return below;
  }
  return "";
}

/** One name field; a submit with a non-blank name creates or renames, then onComplete. */
export function GroupForm({ mode, groupId, onComplete }: GroupFormProps) {
  const [name, setName] = useState("");
  // While a save runs the button is off, so repeated clicks make no second group.
  const [saving, setSaving] = useState(false);
  const savingRef = useRef(false);
  const editing = mode === "edit-group" && !!groupId;

  useEffect(() => {
    if (!editing) return;
    setName(groupName(useHostStore.getState().tree, groupId!));
  }, [editing, groupId]);

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    const trimmed = name.trim();
    if (!trimmed || savingRef.current) return;
    savingRef.current = true;
    setSaving(true);
    try {
      if (editing) await useHostStore.getState().updateGroup(groupId!, trimmed);
      else await useHostStore.getState().createGroup(trimmed, null);
    } finally {
      savingRef.current = false;
      setSaving(false);
    }
    onComplete();
  };

  return (
    <form className="drawer-form" onSubmit={submit}>
      <Field label="Group Name">
        <input autoFocus value={name} placeholder="Production" onChange={(e) => setName(e.target.value)} />
      </Field>
      <button type="submit" className="primary-button" disabled={saving}>
        {mode === "edit-group" ? "Save Changes" : "Create Group"}
      </button>
    </form>
  );
}
