// The page names a font before its fallbacks only where the desktop draws with it: a check
// after the first frame finds out, and the next start draws with what it found.
// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { ABSENT_FONTS_STORAGE_KEY, applyFoundFonts, checkFonts, type TextWidth } from "../../../src/app/absentFonts";

const SHEET = `:root { --font-sans: "Inter", sans-serif; --font-mono: "JetBrains Mono", monospace; }`;

// Widths as a desktop with `installed` fonts draws them: the first installed family of a
// font list wins; the generic families are always there.
const desktop =
  (...installed: string[]): TextWidth =>
  (font) => {
    const families = font
      .replace(/^\S+ /, "")
      .split(",")
      .map((f) => f.trim().replace(/"/g, ""));
    const drawn = families.find((f) => installed.includes(f) || ["sans-serif", "monospace"].includes(f));
    return drawn ? drawn.length * 7 : 0;
  };

const tokens = () => ({
  sans: document.body.style.getPropertyValue("--font-sans"),
  mono: document.body.style.getPropertyValue("--font-mono"),
});

beforeEach(() => {
  const style = document.createElement("style");
  style.textContent = SHEET;
  document.head.append(style);
});

afterEach(() => {
  document.head.innerHTML = "";
  document.body.removeAttribute("style");
  localStorage.clear();
});

describe("checkFonts", () => {
  it.each([
    { installed: [], sans: "sans-serif", mono: "monospace" },
    { installed: ["Inter"], sans: "", mono: "monospace" },
    { installed: ["JetBrains Mono"], sans: "sans-serif", mono: "" },
    { installed: ["Inter", "JetBrains Mono"], sans: "", mono: "" },
  ])("with $installed installed names the fallbacks alone for the others", ({ installed, sans, mono }) => {
    checkFonts(document.body, desktop(...installed));
    expect(tokens()).toEqual({ sans, mono });
  });

  it("is what the next start draws with, until a check finds otherwise", () => {
    checkFonts(document.body, desktop());
    document.body.removeAttribute("style");

    applyFoundFonts();
    expect(tokens()).toEqual({ sans: "sans-serif", mono: "monospace" });

    // The fonts were installed since: the check after the first frame names them again.
    checkFonts(document.body, desktop("Inter", "JetBrains Mono"));
    expect(tokens()).toEqual({ sans: "", mono: "" });
    document.body.removeAttribute("style");
    applyFoundFonts();
    expect(document.body.getAttribute("style") ?? "").toBe("");
  });

  it("changes nothing when nothing can be measured", () => {
    checkFonts(document.body, null);
    expect(document.body.getAttribute("style")).toBeNull();
    expect(localStorage.getItem(ABSENT_FONTS_STORAGE_KEY)).toBeNull();
  });
});

describe("applyFoundFonts", () => {
  it.each(["not json", "[1]", JSON.stringify({ "--font-sans": 3, color: "red" })])(
    "ignores a stored value it did not write: %s",
    (stored) => {
      localStorage.setItem(ABSENT_FONTS_STORAGE_KEY, stored);
      applyFoundFonts();
      expect(document.body.getAttribute("style") ?? "").toBe("");
    },
  );
});
