import { AppShell } from "./app/AppShell";
import { AuthBootstrap } from "./app/AuthBootstrap";

/** The page's composition root: the authentication SDK, and inside it the application. */
export function App() {
  return (
    <AuthBootstrap>
      <AppShell />
    </AuthBootstrap>
  );
}
