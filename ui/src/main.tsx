import { StrictMode, useEffect } from "react";
import { createRoot } from "react-dom/client";
import "./styles.css";
// Creating the UI store applies the stored theme before anything is drawn.
import "./stores/uiStore";
import { App } from "./App";
import { AuthBootstrap } from "./app/AuthBootstrap";

/** Marks the first frame that shows the user interface. */
function FirstRender({ children }: { children: React.ReactNode }) {
  useEffect(() => {
    requestAnimationFrame(() => performance.mark("tarvix-first-render"));
  }, []);
  return <>{children}</>;
}

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <FirstRender>
      <AuthBootstrap>
        <App />
      </AuthBootstrap>
    </FirstRender>
  </StrictMode>,
);
