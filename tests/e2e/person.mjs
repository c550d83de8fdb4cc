// What a person does in the program's window, over WebDriver: waits for what is shown,
// clicks, right-clicks and hovers with the pointer, types and presses keys.
import { sleep } from "./webdriver.mjs";

/** WebDriver's special keys, by name. */
export const Key = { Enter: "\uE007", Control: "\uE009", Shift: "\uE008", End: "\uE010", Home: "\uE011" };

export class Person {
  constructor(session) {
    this.session = session;
  }

  /**
   * The first element matching `css` (and showing exactly `text` when given), once it is
   * there; throws after `timeoutMs`.
   */
  async find(css, { text, timeoutMs = 15000 } = {}) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const found = await this.session.execute(
        `const [css, text] = arguments;
         return [...document.querySelectorAll(css)].find((e) => text === null || e.textContent.trim() === text) ?? null;`,
        [css, text ?? null],
      );
      if (found) return found;
      if (Date.now() > deadline) throw new Error(`nothing shows ${css}${text === undefined ? "" : ` "${text}"`}`);
      await sleep(100);
    }
  }

  /** Waits until the page script `predicate` (a function body) answers true. */
  async waitUntil(predicate, what, timeoutMs = 15000) {
    const deadline = Date.now() + timeoutMs;
    while (!(await this.session.execute(predicate).catch(() => false))) {
      if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
      await sleep(100);
    }
  }

  async click(css, options) {
    await this.pointer(await this.find(css, options), [{ type: "pointerDown", button: 0 }, { type: "pointerUp", button: 0 }]);
  }

  async rightClick(css, options) {
    await this.pointer(await this.find(css, options), [{ type: "pointerDown", button: 2 }, { type: "pointerUp", button: 2 }]);
  }

  async hover(css, options) {
    await this.pointer(await this.find(css, options), []);
  }

  /** Types the text key by key into whatever has the focus. */
  async type(text) {
    await this.keys([...text].flatMap((c) => [{ type: "keyDown", value: c }, { type: "keyUp", value: c }]));
  }

  /** Presses the keys together, as a chord: e.g. press(Key.Control, "s"). */
  async press(...keys) {
    await this.keys([
      ...keys.map((value) => ({ type: "keyDown", value })),
      ...[...keys].reverse().map((value) => ({ type: "keyUp", value })),
    ]);
  }

  async keys(actions) {
    await this.session.cmd("POST", "/actions", { actions: [{ type: "key", id: "keyboard", actions }] });
    await this.session.cmd("DELETE", "/actions");
  }

  /** Moves the pointer to the element's centre, then does `then` there. */
  async pointer(element, then) {
    await this.session.cmd("POST", "/actions", {
      actions: [
        {
          type: "pointer",
          id: "mouse",
          parameters: { pointerType: "mouse" },
          actions: [{ type: "pointerMove", origin: element, x: 0, y: 0 }, ...then],
        },
      ],
    });
    await this.session.cmd("DELETE", "/actions");
  }
}
