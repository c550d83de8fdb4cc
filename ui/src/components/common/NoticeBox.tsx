// A tinted box: an error or a success notice, or a tunnel or accent panel.
import type { ReactNode } from "react";
import "./NoticeBox.css";

export type NoticeTone = "error" | "ok" | "tunnel" | "accent";

export function NoticeBox({ tone, role, children }: { tone: NoticeTone; role?: "alert"; children: ReactNode }) {
  return (
    <div className={`tinted-box ${tone}-box`} role={role}>
      {children}
    </div>
  );
}
