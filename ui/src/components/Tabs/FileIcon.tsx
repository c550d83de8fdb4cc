// The icon of a remote file or folder, chosen by its name's extension.
import { Icon, type IconName } from "../common/icons";
import "./Tabs.css";

const CODE = [
  "js",
  "ts",
  "tsx",
  "jsx",
  "html",
  "css",
  "json",
  "yaml",
  "yml",
  "md",
  "py",
  "rs",
  "c",
  "cpp",
  "go",
  "php",
  "rb",
  "sh",
  "sql",
  "toml",
  "xml",
];
const SETTINGS = ["env", "conf", "config", "ini", "htaccess"];
const MEDIA = ["png", "jpg", "jpeg", "gif", "svg", "webp", "mp4", "mov", "avi", "mp3", "wav"];
const ARCHIVE = ["zip", "tar", "gz", "rar", "7z"];

export type FileKind = "folder" | "code" | "settings" | "media" | "archive" | "plain";

/** The lower-cased text after the last "."; the whole lower-cased name when it has none. */
export function extensionOf(name: string): string {
  const dot = name.lastIndexOf(".");
  return (dot < 0 ? name : name.slice(dot + 1)).toLowerCase();
}

/** The kind of icon for a name, the rows tested in order. */
export function fileKind(name: string, isDir: boolean): FileKind {
  if (isDir) return "folder";
  const ext = extensionOf(name);
  if (CODE.includes(ext)) return "code";
  if (SETTINGS.includes(ext)) return "settings";
  if (MEDIA.includes(ext)) return "media";
  if (ARCHIVE.includes(ext)) return "archive";
  return "plain";
}

const ICONS: Record<FileKind, IconName> = {
  folder: "folder",
  code: "fileCode",
  settings: "fileSettings",
  media: "fileImage",
  archive: "archive",
  plain: "file",
};

export function FileIcon({ name, isDir, className = "" }: { name: string; isDir: boolean; className?: string }) {
  const kind = fileKind(name, isDir);
  return (
    <Icon
      name={ICONS[kind]}
      size={16}
      className={`file-icon file-icon--${kind} ${className}`.trim()}
      data-kind={kind}
    />
  );
}
