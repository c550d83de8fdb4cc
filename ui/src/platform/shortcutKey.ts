// The key that the page-wide shortcuts are held with, and its name on this platform's keyboards.

/** True on a Mac, whose shortcuts are held with Command. */
export function isMacPlatform(): boolean {
  return /Mac|iPhone|iPad|iPod/.test(navigator.platform || navigator.userAgent);
}

/** "⌘" on a Mac, "Ctrl" elsewhere. */
export function shortcutKeyName(): string {
  return isMacPlatform() ? "⌘" : "Ctrl";
}
