// A button that shows one icon and names its action in its title.
import type { ButtonHTMLAttributes } from "react";
import { Icon, type IconName } from "./icons";
import "./IconButton.css";

interface IconButtonProps extends Omit<ButtonHTMLAttributes<HTMLButtonElement>, "children" | "title"> {
  icon: IconName;
  /** The action, shown when the pointer rests on the button. */
  title: string;
  size?: number;
}

export function IconButton({ icon, title, size = 16, className = "", type = "button", ...button }: IconButtonProps) {
  return (
    <button type={type} className={`icon-button ${className}`.trim()} title={title} {...button}>
      <Icon name={icon} size={size} />
    </button>
  );
}
