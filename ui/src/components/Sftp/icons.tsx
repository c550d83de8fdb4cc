// Small stroke icons drawn on a 24-unit grid in the current text colour.
import { StrokeSvg } from "../StrokeSvg";

const paths = {
  arrowUp: "M12 19V5M5 12l7-7 7 7",
  home: "M3 11l9-8 9 8M5 10v10h5v-6h4v6h5V10",
  refresh: "M20 11a8 8 0 0 0-14.9-3M4 4v4h4M4 13a8 8 0 0 0 14.9 3M20 20v-4h-4",
  alert: "M12 3a9 9 0 1 0 0 18 9 9 0 0 0 0-18zM12 8v5M12 16h.01",
  upload: "M12 16V4M7 9l5-5 5 5M4 16v3a1 1 0 0 0 1 1h14a1 1 0 0 0 1-1v-3",
  download: "M12 4v12M7 11l5 5 5-5M4 16v3a1 1 0 0 0 1 1h14a1 1 0 0 0 1-1v-3",
  edit: "M4 20h4L19 9l-4-4L4 16zM14 6l4 4",
  trash: "M4 7h16M9 7V4h6v3M6 7l1 13h10l1-13M10 11v6M14 11v6",
  spinner: "M12 3a9 9 0 1 0 9 9",
  search: "M11 4a7 7 0 1 0 0 14 7 7 0 0 0 0-14zM20 20l-4-4",
  server: "M4 4h16v6H4zM4 14h16v6H4zM8 7h.01M8 17h.01",
  terminal: "M4 17l6-5-6-5M12 19h8",
  play: "M7 4l12 8-12 8z",
  copy: "M9 9h11v11H9zM5 15H4V4h11v1",
  check: "M5 12l5 5 9-10",
  plus: "M12 5v14M5 12h14",
  save: "M5 4h11l3 3v13H5zM8 4v5h7V4M8 20v-6h8v6",
} as const;

export type IconName = keyof typeof paths;

/** One icon; `size` in pixels, extra classes appended. */
export function Icon({ name, size = 16, className = "" }: { name: IconName; size?: number; className?: string }) {
  return (
    <StrokeSvg size={size} className={`icon ${className}`.trim()} name={name}>
      <path d={paths[name]} />
    </StrokeSvg>
  );
}
