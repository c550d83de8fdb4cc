// A row of buttons of which one is chosen, as a choice among a few values.
import "./SegmentedControl.css";

export interface SegmentedControlProps<T extends string> {
  /** Each value with its label, in order. */
  options: [T, string][];
  value: T;
  onChange: (value: T) => void;
  /** The chosen button's class beside "segment"; a function picks it by value. */
  chosenClass?: string | ((value: T) => string);
}

export function SegmentedControl<T extends string>({
  options,
  value,
  onChange,
  chosenClass = "chosen",
}: SegmentedControlProps<T>) {
  return (
    <div className="segments">
      {options.map(([v, label]) => {
        const chosen = typeof chosenClass === "function" ? chosenClass(v) : chosenClass;
        return (
          <button
            key={v}
            type="button"
            className={v === value ? `segment ${chosen}` : "segment"}
            onClick={() => onChange(v)}
          >
            {label}
          </button>
        );
      })}
    </div>
  );
}
