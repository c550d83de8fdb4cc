import logoUrl from "./assets/tarvix-logo-only.png";

/** The window's content: the product mark on the themed background. */
export function App() {
  return (
    <div className="app-frame">
      <img className="app-mark" src={logoUrl} alt="Tarvix" />
    </div>
  );
}
