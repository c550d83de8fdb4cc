// One labelled form control: the label above, the control and any hint below.
import type { ReactNode } from "react";
import "./Field.css";

export function Field({ label, children, className }: { label: string; children: ReactNode; className?: string }) {
  return (
    <label className={className ? `field ${className}` : "field"}>
      <span className="field-label">{label}</span>
      {children}
    </label>
  );
}
