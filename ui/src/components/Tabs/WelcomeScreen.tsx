// The start screen of the terminal area: quick connection and joining a shared session.
import { Icon } from "../common/icons";
import { useSteppedPulse } from "../common/useSteppedPulse";
import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import logoUrl from "../../assets/tarvix-logo-only.png";
import { useAppInfo } from "../../hooks/useAppInfo";
import { errorText } from "../../ipc/errorText";
import type { Group, GroupTreeNode } from "../../ipc/types";
import { shortcutKeyName } from "../../platform/shortcutKey";
import { SHARE_CODE_LENGTH } from "../../share/shareCode";
import { useDialogStore } from "../../stores/dialogStore";
import { passwordNotStored, useHostStore } from "../../stores/hostStore";
import { useSessionStore } from "../../stores/sessionStore";
import "./Tabs.css";

/** The length of the room codes that a sharing host makes. */
export const ROOM_CODE_LENGTH = SHARE_CODE_LENGTH;
export const QUICK_CONNECT_GROUP = "Quick Connect";

/** The group for a quick connection: "Quick Connect", else the first top-level group, else a new "Quick Connect". */
async function quickConnectGroup(tree: readonly GroupTreeNode[]): Promise<Pick<Group, "id">> {
  const named = tree.find((node) => node.group.name === QUICK_CONNECT_GROUP);
  if (named) return named.group;
  if (tree.length > 0) return tree[0].group;
  return useHostStore.getState().createGroup(QUICK_CONNECT_GROUP, null);
}

// A host that a quick connection made but could not store the password of, with the address
// and user it was made for and the notice that said so.
interface UnfinishedHost {
  id: string;
  hostname: string;
  username: string;
  notice: string;
}

/** The host to connect: the one an earlier attempt made for the same address and user while it
 *  stands, else a new one in the quick connection's group. */
async function quickConnectionHost(hostname: string, username: string, earlier: UnfinishedHost | null) {
  const hosts = useHostStore.getState();
  if (earlier && earlier.hostname === hostname && earlier.username === username && hosts.findHost(earlier.id)) {
    return earlier.id;
  }
  const group = await quickConnectGroup(hosts.tree);
  const host = await hosts.createHost({
    group_id: group.id,
    name: hostname,
    hostname,
    port: 22,
    username,
    auth_type: "password",
    key_path: null,
    key_id: null,
    require_biometrics: false,
    tunnel_type: "none",
  });
  return host.id;
}

const onEnter = (action: () => void) => (e: KeyboardEvent) => {
  if (e.key === "Enter") action();
};

export function WelcomeScreen() {
  const [hostText, setHostText] = useState("");
  const [userText, setUserText] = useState("root");
  const [secret, setSecret] = useState("");
  const [connecting, setConnecting] = useState(false);
  const [code, setCode] = useState("");
  const [joining, setJoining] = useState(false);
  const hostRef = useRef<HTMLInputElement>(null);
  const joiningRef = useRef(false);
  const unfinished = useRef<UnfinishedHost | null>(null);
  const { version } = useAppInfo();
  useEffect(() => hostRef.current?.focus(), []);

  const quickConnect = async () => {
    const hostname = hostText.trim();
    if (hostname === "") return;
    const username = userText.trim();
    setConnecting(true);
    try {
      const earlier = unfinished.current;
      unfinished.current = null;
      const hostId = await quickConnectionHost(hostname, username, earlier);
      if (secret !== "") {
        try {
          await useHostStore.getState().storePassword(hostId, secret);
        } catch (error) {
          const notice = passwordNotStored(errorText(error));
          unfinished.current = { id: hostId, hostname, username, notice };
          useDialogStore.getState().showNotice(notice);
          return;
        }
      }
      const dialogs = useDialogStore.getState();
      if (earlier && dialogs.notice === earlier.notice) dialogs.dismissNotice();
      await useSessionStore.getState().connect(hostId);
      setHostText("");
      setSecret("");
    } catch (error) {
      console.error("Quick connect failed:", error);
    } finally {
      setConnecting(false);
    }
  };

  const join = () => {
    const trimmed = code.trim();
    if (trimmed === "" || joiningRef.current) return;
    joiningRef.current = true;
    setJoining(true);
    try {
      useSessionStore.getState().joinSharedSession(trimmed.toUpperCase());
      setCode("");
    } catch (error) {
      console.error("Failed to join:", error);
    } finally {
      joiningRef.current = false;
      setJoining(false);
    }
  };

  const liveDot = useSteppedPulse<HTMLSpanElement>();
  return (
    <div className="welcome">
      <div className="welcome__column">
        <div className="welcome__logo">
          <img src={logoUrl} alt="Tarvix" />
        </div>
        <h1 className="welcome__title">Tarvix</h1>
        <p className="welcome__tagline">The Terminal of the Future</p>

        <div className="welcome__card">
          <label className="welcome__label" htmlFor="quick-host">
            Quick Connection
          </label>
          <input
            id="quick-host"
            ref={hostRef}
            className="welcome__input"
            placeholder="Hostname or IP address"
            value={hostText}
            onChange={(e) => setHostText(e.target.value)}
            onKeyDown={onEnter(() => void quickConnect())}
          />
          <div className="welcome__row">
            <label className="welcome__field">
              <span className="welcome__label">User</span>
              <input
                className="welcome__input"
                placeholder="Username"
                value={userText}
                onChange={(e) => setUserText(e.target.value)}
              />
            </label>
            <label className="welcome__field">
              <span className="welcome__label">Secret</span>
              <input
                className="welcome__input"
                type="password"
                placeholder="Password"
                value={secret}
                onChange={(e) => setSecret(e.target.value)}
                onKeyDown={onEnter(() => void quickConnect())}
              />
            </label>
          </div>
          <button
            type="button"
            className="welcome__button"
            disabled={connecting || hostText.trim() === ""}
            onClick={() => void quickConnect()}
          >
            {connecting ? (
              <>
                <Icon name="spinner" size={14} className="animate-spin" />
                Establishing Session…
              </>
            ) : (
              <>
                Connect to Remote Host
                <Icon name="arrowRight" size={14} />
              </>
            )}
          </button>
        </div>

        <div className="welcome__card">
          <span className="welcome__label welcome__label--live">
            <span className="welcome__live-dot" ref={liveDot} />
            Live Pair Debugging
          </span>
          <div className="welcome__row">
            <input
              className="welcome__input welcome__code"
              placeholder={`Enter ${ROOM_CODE_LENGTH}-Character Room Code`}
              maxLength={ROOM_CODE_LENGTH}
              value={code.toUpperCase()}
              onChange={(e) => setCode(e.target.value)}
              onKeyDown={onEnter(join)}
            />
            <button
              type="button"
              className="welcome__button welcome__button--join"
              disabled={joining || code.trim().length !== ROOM_CODE_LENGTH}
              onClick={join}
            >
              {joining ? "Joining..." : "Join Session"}
            </button>
          </div>
        </div>

        <div className="welcome__hints">
          <span>
            <kbd>{shortcutKeyName()} K</kbd> Search Hosts
          </span>
          <span>
            <kbd>{shortcutKeyName()} N</kbd> New Host
          </span>
        </div>
        <footer className="welcome__footer">
          <div>Tarvix SSH Client</div>
          {version !== null && <div>VERSION v{version}</div>}
        </footer>
      </div>
    </div>
  );
}
