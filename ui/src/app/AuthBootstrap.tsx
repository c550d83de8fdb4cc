// The page's root element: prepares the authentication SDK, then draws the application inside it.
import type { ReactNode } from "react";

/** Draws its children; the authentication SDK is not wired yet. */
export function AuthBootstrap({ children }: { children: ReactNode }) {
  return <>{children}</>;
}
