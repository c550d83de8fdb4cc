// The colour rule of a session tab's status dot.

/** Yellow and pulsing while connecting, green when connected, red otherwise. */
export function statusDotClass(status: string): string {
  if (status === "connecting") return "status-dot status-dot--connecting animate-pulse";
  if (status === "connected") return "status-dot status-dot--connected";
  return "status-dot status-dot--failed";
}
