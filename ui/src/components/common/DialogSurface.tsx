// A dialog box centred over the dimmed, blurred window. Its own classes set the layer's
// stacking level and the box's width and padding.
import type { HTMLAttributes, Ref } from "react";
import "./DialogSurface.css";

interface DialogSurfaceProps extends HTMLAttributes<HTMLDivElement> {
  /** The layer's own class. */
  layerClassName: string;
  boxRef?: Ref<HTMLDivElement>;
}

export function DialogSurface({ layerClassName, boxRef, className = "", children, ...box }: DialogSurfaceProps) {
  return (
    <div className={`dialog-layer ${layerClassName}`}>
      <div ref={boxRef} className={`dialog-surface ${className}`.trim()} aria-modal="true" {...box}>
        {children}
      </div>
    </div>
  );
}
