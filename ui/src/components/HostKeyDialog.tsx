// The page's side of host-key verification: puts the session engine's questions to the user
// one at a time.
import { useRef, type CSSProperties } from "react";
import { useHostKeyRequests } from "../hooks/useHostKeyRequests";
import { useFocusTrap } from "./common/useFocusTrap";

export { HOST_KEY_VERIFY_EVENT } from "../hooks/useHostKeyRequests";

const REJECT = "Reject & Disconnect";

interface Look {
  accent: string;
  heading: string;
  confirm: string;
  lead: string;
  tail: string;
  fingerprintLabel: string;
}

const MISMATCH: Look = {
  accent: "var(--status-red)",
  heading: "WARNING: SSH Host Key Changed!",
  confirm: "Replace Key & Connect",
  lead: "The host key presented by ",
  tail:
    " does not match the previously trusted key. Someone could be intercepting your connection " +
    "(Man-in-the-Middle attack), or the server key was rotated.",
  fingerprintLabel: "Presented Fingerprint:",
};

const UNKNOWN: Look = {
  accent: "var(--status-yellow)",
  heading: "Verify Unknown SSH Host Key",
  confirm: "Trust & Connect",
  lead: "The authenticity of host ",
  tail: " cannot be established yet. Verify the fingerprint below before trusting this server.",
  fingerprintLabel: "Key Fingerprint:",
};

const tint = (color: string, percent: number) => `color-mix(in srgb, ${color} ${percent}%, transparent)`;

const styles = {
  backdrop: {
    position: "fixed",
    inset: 0,
    zIndex: 1000,
    display: "flex",
    alignItems: "center",
    justifyContent: "center",
    padding: 16,
    background: tint("var(--base-950)", 75),
    backdropFilter: "blur(6px)",
  },
  box: {
    width: "100%",
    maxWidth: 520,
    borderRadius: 12,
    background: "var(--base-900)",
    color: "var(--base-300)",
    boxShadow: `0 24px 64px ${tint("var(--base-950)", 80)}`,
    animation: "fade-in 0.15s ease-out",
    overflow: "hidden",
  },
  header: {
    display: "flex",
    alignItems: "center",
    gap: 12,
    padding: "14px 18px",
  },
  heading: { flex: 1, margin: 0, fontSize: 15, fontWeight: 600 },
  close: {
    border: "none",
    background: "transparent",
    color: "var(--base-400)",
    fontSize: 16,
    cursor: "pointer",
  },
  body: { padding: "16px 18px", fontSize: 13, lineHeight: 1.5 },
  host: { color: "var(--base-100)", fontWeight: 700, wordBreak: "break-all" },
  details: {
    display: "grid",
    gap: 10,
    marginTop: 14,
    padding: 12,
    borderRadius: 8,
    background: "var(--base-950)",
  },
  label: { fontSize: 11, color: "var(--base-500)" },
  value: {
    fontFamily: "var(--font-mono)",
    fontSize: 12,
    color: "var(--base-200)",
    wordBreak: "break-all",
    overflowWrap: "anywhere",
  },
  footer: { display: "flex", justifyContent: "flex-end", gap: 10, padding: "0 18px 18px" },
  reject: {
    padding: "8px 14px",
    borderRadius: 8,
    border: "1px solid var(--base-700)",
    background: "var(--base-800)",
    color: "var(--base-200)",
    cursor: "pointer",
  },
  confirm: {
    padding: "8px 14px",
    borderRadius: 8,
    border: "none",
    color: "var(--base-950)",
    fontWeight: 600,
    cursor: "pointer",
  },
} satisfies Record<string, CSSProperties>;

function Detail({ label, value }: { label: string; value: string }) {
  return (
    <div>
      <div style={styles.label}>{label}</div>
      <div style={styles.value}>{value}</div>
    </div>
  );
}

/** Modal that answers each "ssh-host-key-verify" request in arrival order; drawn only in the shell. */
export function HostKeyDialog() {
  const { request, answer: send } = useHostKeyRequests();
  const box = useRef<HTMLDivElement>(null);
  // Escape answers as the close symbol does.
  useFocusTrap(box, { active: !!request, onEscape: () => request && send(request, false) });
  if (!request) return null;
  const answer = (trust: boolean) => send(request, trust);

  const mismatch = request.status === "mismatch";
  const look = mismatch ? MISMATCH : UNKNOWN;
  return (
    <div style={styles.backdrop}>
      <div
        ref={box}
        role="dialog"
        aria-modal="true"
        aria-labelledby="host-key-heading"
        style={{ ...styles.box, border: `1px solid ${tint(look.accent, 40)}` }}
      >
        <div
          style={{
            ...styles.header,
            background: tint(look.accent, 12),
            borderBottom: `1px solid ${tint(look.accent, 30)}`,
          }}
        >
          <h2 id="host-key-heading" style={{ ...styles.heading, color: look.accent }}>
            {look.heading}
          </h2>
          <button type="button" title={REJECT} aria-label={REJECT} style={styles.close} onClick={() => answer(false)}>
            ✕
          </button>
        </div>
        <div style={styles.body}>
          <p style={{ margin: 0 }}>
            {look.lead}
            <strong style={styles.host}>{request.host}</strong>
            {look.tail}
          </p>
          <div style={styles.details}>
            <Detail label="Host:" value={request.host} />
            <Detail label="Algorithm:" value={request.algorithm} />
            <Detail label={look.fingerprintLabel} value={request.fingerprint} />
            {mismatch && request.expected_fingerprint && (
              <Detail label="Previously Trusted Fingerprint:" value={request.expected_fingerprint} />
            )}
          </div>
        </div>
        <div style={styles.footer}>
          <button type="button" style={styles.reject} onClick={() => answer(false)}>
            {REJECT}
          </button>
          <button type="button" style={{ ...styles.confirm, background: look.accent }} onClick={() => answer(true)}>
            {look.confirm}
          </button>
        </div>
      </div>
    </div>
  );
}
