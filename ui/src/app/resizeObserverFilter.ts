// "ResizeObserver loop" reports are harmless (a size observer's work spilled into the next
// frame) and are kept from the page's later error listeners and the web view's own report.
// The page shell's banner, installed earlier, leaves them out itself.

/** Installs the filter; listeners added after it never see such an error. */
export function installResizeObserverFilter(target: Window = window): void {
  target.addEventListener("error", (event) => {
    if (typeof event.message === "string" && event.message.includes("ResizeObserver loop")) {
      event.stopImmediatePropagation();
      event.preventDefault();
    }
  });
}
