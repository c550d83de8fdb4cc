// The product, its version and the maker's help pages.
import { Icon } from "../common/icons";
import type { MouseEvent, ReactNode } from "react";
import logoUrl from "../../assets/tarvix-logo-only.png";
import { useAppInfo } from "../../hooks/useAppInfo";
import { useOpenInBrowser } from "../../hooks/useOpenInBrowser";
import "./AboutPanel.css";

const makerSite = () => (import.meta.env.MAKER_SITE_URL ?? "").trim().replace(/\/+$/, "");
const makerName = () => (import.meta.env.MAKER_NAME ?? "").trim();

function HelpLink({ path, icon, children }: { path: string; icon: ReactNode; children: ReactNode }) {
  const open = useOpenInBrowser();
  const url = makerSite() + path;
  const follow = (e: MouseEvent) => {
    e.preventDefault();
    open(url);
  };
  return (
    <a className="about-link" href={url} onClick={follow}>
      {icon}
      <span>{children}</span>
      <Icon name="externalLink" size={12} className="about-link__out" />
    </a>
  );
}

export function AboutPanel() {
  const { name, version } = useAppInfo();
  const maker = makerName();
  return (
    <div className="about">
      <img className="about__logo" src={logoUrl} alt={name} />
      <h3 className="about__name">{name}</h3>
      {version !== null && <p className="about__version">Version {version}</p>}
      <div className="about__links">
        <HelpLink path="/docs.html" icon={<Icon name="bookOpen" size={14} />}>
          Documentation
        </HelpLink>
        <HelpLink path="/support.html" icon={<Icon name="lifeBuoy" size={14} />}>
          Support
        </HelpLink>
      </div>
      {maker !== "" && (
        <footer className="about__credits">
          <p>Made by {maker}</p>
          <p>
            © {new Date().getFullYear()} {maker}. All rights reserved.
          </p>
        </footer>
      )}
    </div>
  );
}
