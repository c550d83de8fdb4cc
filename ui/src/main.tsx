// The authentication SDK starts loading, and the native side preparing, before anything else.
import "./app/earlyAuth";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "./styles.css";
// Creating these stores applies the stored theme and restores the snippets before anything
// is drawn.
import "./stores/uiStore";
import "./stores/snippetStore";
import { App } from "./App";
import { installResizeObserverFilter } from "./app/resizeObserverFilter";
import { applyFoundFonts } from "./app/absentFonts";

installResizeObserverFilter();
// What the last start found of the desktop's fonts holds from the first frame.
applyFoundFonts();

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
