import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "./styles.css";
// Creating these stores applies the stored theme and restores the snippets before anything
// is drawn.
import "./stores/uiStore";
import "./stores/snippetStore";
import { App } from "./App";
import { startAuthEarly } from "./app/initAuth";
import { installResizeObserverFilter } from "./app/resizeObserverFilter";

installResizeObserverFilter();
// The authentication SDK loads while the first frame is drawn.
startAuthEarly();

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
