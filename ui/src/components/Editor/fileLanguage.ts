// The editor's language by file extension: the badge's label and the grammar that highlights.
import { css } from "@codemirror/lang-css";
import { html } from "@codemirror/lang-html";
import { javascript } from "@codemirror/lang-javascript";
import { json } from "@codemirror/lang-json";
import { python } from "@codemirror/lang-python";
import { rust } from "@codemirror/lang-rust";
import { yaml } from "@codemirror/lang-yaml";
import type { Extension } from "@codemirror/state";

export interface FileLanguage {
  label: string;
  /** The grammar's editor extension; none for plain text. */
  grammar: () => Extension | null;
}

const PLAIN_TEXT: FileLanguage = { label: "Plain Text", grammar: () => null };

const BY_EXTENSION = new Map<string, FileLanguage>(
  Object.entries({
    js: { label: "JavaScript", grammar: () => javascript() },
    jsx: { label: "React JS", grammar: () => javascript() },
    ts: { label: "TypeScript", grammar: () => javascript({ typescript: true }) },
    tsx: { label: "React TS", grammar: () => javascript({ typescript: true }) },
    json: { label: "JSON", grammar: () => json() },
    yml: { label: "YAML", grammar: () => yaml() },
    yaml: { label: "YAML", grammar: () => yaml() },
    py: { label: "Python", grammar: () => python() },
    rs: { label: "Rust", grammar: () => rust() },
    html: { label: "HTML", grammar: () => html() },
    css: { label: "CSS", grammar: () => css() },
  }),
);

/** The lower-cased part after the last "." of the whole path; the whole path when it has none. */
export function fileExtension(path: string): string {
  return path.slice(path.lastIndexOf(".") + 1).toLowerCase();
}

export function languageOf(path: string): FileLanguage {
  return BY_EXTENSION.get(fileExtension(path)) ?? PLAIN_TEXT;
}
