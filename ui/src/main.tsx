import { StrictMode, useEffect } from "react";
import { createRoot } from "react-dom/client";
import "./styles.css";
// Creating these stores applies the stored theme and restores the snippets before anything
// is drawn.
import "./stores/uiStore";
import "./stores/snippetStore";
import { App } from "./App";
import { installResizeObserverFilter } from "./app/resizeObserverFilter";

/** Marks the first frame that shows the user interface. */
function FirstRender({ children }: { children: React.ReactNode }) {
  useEffect(() => {
    requestAnimationFrame(() => performance.mark("tarvix-first-render"));
  }, []);
  return <>{children}</>;
}

installResizeObserverFilter();

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <FirstRender>
      <App />
    </FirstRender>
  </StrictMode>,
);
