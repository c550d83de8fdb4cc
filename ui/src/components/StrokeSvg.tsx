// The frame of the line icons: a 24-unit grid stroked in the current text colour.
import type { ReactNode } from "react";

export interface StrokeSvgProps {
  size?: number;
  className?: string;
  /** Names the icon for tests and styles. */
  name?: string;
  children: ReactNode;
}

export function StrokeSvg({ size = 16, className, name, children }: StrokeSvgProps) {
  return (
    <svg
      className={className}
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth={2}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
      data-icon={name}
    >
      {children}
    </svg>
  );
}
