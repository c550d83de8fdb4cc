// One tab of the strip: status dot, name, security marks and close button; sortable by dragging.
import { useSortable } from "@dnd-kit/sortable";
import { Icon } from "../common/icons";
import type { SessionEntry } from "../../stores/sessionStore";
import { statusDotClass } from "./statusDotClass";
import "../common/statusDot.css";
import "./Tabs.css";

export interface SessionTabProps {
  /** The tab's id; the session's id when not given. */
  tabId?: string;
  session: SessionEntry;
  isActive: boolean;
  onSelect: () => void;
  onClose: () => void;
}

export function SessionTab({ tabId, session, isActive, onSelect, onClose }: SessionTabProps) {
  const id = tabId ?? session.id;
  const { attributes, listeners, setNodeRef, transform, transition, isDragging } = useSortable({ id });
  const style = {
    transform: transform ? `translate3d(${Math.round(transform.x)}px, 0px, 0)` : undefined,
    transition,
  };
  const state = isDragging ? " session-tab--dragging" : isActive ? " session-tab--active" : "";
  return (
    <div
      ref={setNodeRef}
      style={style}
      className={`session-tab${state}`}
      onClick={onSelect}
      onKeyDown={(e) => {
        // The tab's own keys only: Enter on its close button stays the button's.
        if (e.target !== e.currentTarget || (e.key !== "Enter" && e.key !== " ")) return;
        if (e.ctrlKey || e.altKey || e.metaKey) return;
        e.preventDefault();
        onSelect();
      }}
      data-tab-id={id}
      {...attributes}
      {...listeners}
    >
      <span className={statusDotClass(session.status)} />
      <span className="session-tab__name">{session.name}</span>
      {session.require_biometrics && (
        <span className="session-tab__lock" title="Secured by TouchID">
          <Icon name="lock" size={11} />
        </span>
      )}
      {session.tunnel_type === "cloudflare" && (
        <span className="session-tab__tunnel" title="Cloudflare Tunnel">
          <Icon name="cloud" size={11} />
        </span>
      )}
      <button
        type="button"
        className="session-tab__close"
        title="Close session"
        onPointerDown={(e) => e.stopPropagation()}
        onClick={(e) => {
          e.stopPropagation();
          onClose();
        }}
      >
        <Icon name="close" size={12} />
      </button>
    </div>
  );
}
