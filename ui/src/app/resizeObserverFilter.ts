// "ResizeObserver loop" reports are harmless (a size observer's work spilled into the next
// frame): they are kept from every other error listener of the page, the page shell's error
// banner included, and from the web view's own report.

/** Installs the filter; it runs before the listeners of the bubbling phase. */
export function installResizeObserverFilter(target: Window = window): void {
  target.addEventListener(
    "error",
    (event) => {
      if (typeof event.message === "string" && event.message.includes("ResizeObserver loop")) {
        event.stopImmediatePropagation();
        event.preventDefault();
      }
    },
    true,
  );
}
