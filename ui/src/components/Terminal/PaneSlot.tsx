// The place of one pane in a tab's layout: it holds the pane's element while the leaf is here.
import { useLayoutEffect, useRef } from "react";
import { usePaneHosts } from "./paneHosts";

export function PaneSlot({ sessionId }: { sessionId: string }) {
  const hosts = usePaneHosts();
  const slotRef = useRef<HTMLDivElement>(null);
  // Before the first paint, so a moved pane is never seen missing.
  useLayoutEffect(() => {
    const slot = slotRef.current!;
    const host = hosts.hostFor(sessionId);
    slot.append(host);
    return () => {
      if (host.parentNode === slot) host.remove();
    };
  }, [hosts, sessionId]);
  return <div ref={slotRef} className="pane-slot" />;
}
