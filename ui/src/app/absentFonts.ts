// The style sheet names a font before the generic families of each font token (`--font-sans`,
// `--font-mono`); the desktop may not have it. WebKit looks an absent family up again for
// every size and weight it draws, each time walking the desktop's font configuration (about
// 1.5 ms, some 20 ms over the first screen). Where a check found the named font drawing nothing
// different, the body names the fallbacks alone, which is what every text was drawn with
// anyway. Measuring costs about as much as it saves, so a start uses what the last check
// found and checks again once its first frame is drawn.

/** The style sheet's font tokens: a named font, then its fallbacks. */
export const FONT_TOKENS = ["--font-sans", "--font-mono"] as const;
export const ABSENT_FONTS_STORAGE_KEY = "tarvix-absent-fonts";

type FontToken = (typeof FONT_TOKENS)[number];
/** For each token whose named font was found absent, the fallbacks named alone. */
type Found = Partial<Record<FontToken, string>>;

/** The width of a sample text drawn in a CSS `font`. */
export type TextWidth = (font: string) => number;

const SAMPLE = "mmmmmmmmmmlli1WQ@#";
const SIZE = "13px";

/** False when naming `family` before `fallbacks` changes nothing drawn: the desktop lacks it
 *  (or its fallbacks draw with it already). */
export function drawsDifferently(family: string, fallbacks: string, width: TextWidth): boolean {
  return width(`${SIZE} "${family}", ${fallbacks}`) !== width(`${SIZE} ${fallbacks}`);
}

/** Measures with a canvas of its own; null when the engine gives no 2D context. */
export function canvasTextWidth(): TextWidth | null {
  const context = document.createElement("canvas").getContext("2d");
  if (!context) return null;
  return (font) => {
    context.font = font;
    return context.measureText(SAMPLE).width;
  };
}

function readFound(storage: Storage): Found {
  try {
    const found: unknown = JSON.parse(storage.getItem(ABSENT_FONTS_STORAGE_KEY) ?? "{}");
    if (typeof found !== "object" || found === null) return {};
    const entries = Object.entries(found).filter(
      ([token, value]) => (FONT_TOKENS as readonly string[]).includes(token) && typeof value === "string",
    );
    return Object.fromEntries(entries) as Found;
  } catch {
    return {};
  }
}

function show(found: Found, target: HTMLElement): void {
  for (const token of FONT_TOKENS) {
    const fallbacks = found[token];
    if (fallbacks) target.style.setProperty(token, fallbacks);
    else target.style.removeProperty(token);
  }
}

/** Names on `target` the fallbacks alone where the last check found the named font absent. */
export function applyFoundFonts(target: HTMLElement = document.body, storage: Storage = localStorage): void {
  show(readFound(storage), target);
}

const unquoted = (name: string) => name.trim().replace(/^(["'])(.*)\1$/, "$2");

/** Checks each token of the style sheet (as the root element holds it) on this desktop, shows
 *  the result on `target` (below the root) and keeps it for the next start. */
export function checkFonts(
  target: HTMLElement = document.body,
  width: TextWidth | null = canvasTextWidth(),
  storage: Storage = localStorage,
): void {
  if (!width) return;
  const declared = getComputedStyle(target.ownerDocument.documentElement);
  const found: Found = {};
  for (const token of FONT_TOKENS) {
    const [named, ...rest] = declared.getPropertyValue(token).split(",");
    const fallbacks = rest.map((family) => family.trim()).join(", ");
    if (named?.trim() && fallbacks && !drawsDifferently(unquoted(named), fallbacks, width)) found[token] = fallbacks;
  }
  show(found, target);
  try {
    storage.setItem(ABSENT_FONTS_STORAGE_KEY, JSON.stringify(found));
  } catch {
    // Storage may be unavailable: the next start checks again after its first frame.
  }
}
