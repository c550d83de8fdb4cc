// Driving the real window as a person does: finding what is shown, clicking it and typing,
// through WebDriver's element and action commands.
import { sleep } from "./webdriver.mjs";

const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";
export const ENTER = "\uE007";
export const END = "\uE010";
const CONTROL = "\uE009";
const SHIFT = "\uE008";

// Waits end at bounds that only a fault misses, also on a busy machine.
const WAIT_MS = 60000;
const AIM_MS = 20000;
// What WebDriver answers while the screen is still being redrawn or moved under the pointer.
const NOT_YET = ["stale element reference", "element click intercepted", "element not interactable"];

const literal = (text) => (text.includes("'") ? `concat('${text.split("'").join(`', "'", '`)}')` : `'${text}'`);

export class Page {
  constructor(session) {
    this.session = session;
  }

  /** Every element matching the CSS selector, as WebDriver references. */
  async all(css) {
    return this.session.cmd("POST", "/elements", { using: "css selector", value: css });
  }

  /** Elements of the tag whose whole text (spaces folded) is `text`. */
  async allByText(text, tag = "*") {
    return this.session.cmd("POST", "/elements", {
      using: "xpath",
      value: `//${tag}[normalize-space(.)=${literal(text)}]`,
    });
  }

  /** Waits until `find` answers a non-empty list; its first element. */
  async waitFor(find, what, timeoutMs = WAIT_MS) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const found = await find().catch(() => []);
      if (found.length > 0) return found[0];
      if (Date.now() > deadline) throw new Error(`nothing shows ${what}`);
      await sleep(100);
    }
  }

  css(selector, timeoutMs) {
    return this.waitFor(() => this.all(selector), selector, timeoutMs);
  }

  text(text, tag = "*", timeoutMs) {
    return this.waitFor(() => this.allByText(text, tag), `"${text}"`, timeoutMs);
  }

  /** Waits until the condition (an async function) holds; `what` may be a function giving the text. */
  async until(condition, what, timeoutMs = WAIT_MS) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      if (await condition().catch(() => false)) return;
      if (Date.now() > deadline) throw new Error(`timed out waiting for ${typeof what === "function" ? what() : what}`);
      await sleep(100);
    }
  }

  async gone(css, timeoutMs) {
    await this.until(async () => (await this.all(css)).length === 0, `${css} to go`, timeoutMs);
  }

  /** Waits for sliding and fading to end (not for endless spinners), as a person waits to aim. */
  async settled() {
    await this.until(
      () =>
        this.session.execute(
          `return document.getAnimations().every((a) => a.playState !== "running" ||
             a.effect.getComputedTiming().iterations === Infinity);`,
        ),
      "the screen to stop moving",
      AIM_MS,
    );
  }

  async click(el) {
    await this.settled();
    return this.session.cmd("POST", `/element/${el[ELEMENT]}/click`, {});
  }

  /** Runs a step on the screen again while the screen is not ready for it yet. */
  async whenReady(step) {
    const deadline = Date.now() + AIM_MS;
    for (;;) {
      try {
        return await step();
      } catch (e) {
        if (Date.now() > deadline || !NOT_YET.some((t) => String(e.message).includes(t))) throw e;
        await sleep(100);
      }
    }
  }

  /** Finds and clicks; when the screen redraws under the pointer, finds it again. */
  clickFound(find) {
    return this.whenReady(async () => this.click(await find()));
  }

  clickText(text, tag = "*") {
    return this.clickFound(() => this.text(text, tag));
  }

  clickCss(selector) {
    return this.clickFound(() => this.css(selector));
  }

  /** Types into a field after emptying it. */
  async fill(el, text) {
    await this.whenReady(() => this.session.cmd("POST", `/element/${el[ELEMENT]}/clear`, {}));
    await this.session.cmd("POST", `/element/${el[ELEMENT]}/value`, { text });
  }

  /** Types into the element as one WebDriver command, as fast as WebDriver types. */
  async typeInto(el, text) {
    await this.session.cmd("POST", `/element/${el[ELEMENT]}/value`, { text });
  }

  async property(el, name) {
    return this.session.cmd("GET", `/element/${el[ELEMENT]}/property/${name}`);
  }

  async textOf(el) {
    return this.session.cmd("GET", `/element/${el[ELEMENT]}/text`);
  }

  /** The text of each terminal of the shown tab, one string per pane, trailing blanks cut. */
  terminals() {
    return this.session.execute(`
      return [...document.querySelectorAll(".tab-container:not(.tab-container--hidden) .xterm-rows")]
        .map((rows) => [...rows.children].map((r) => r.textContent.replace(/\\s+$/, "")).join("\\n"));`);
  }

  /** Waits until the pane's terminal text matches `pattern`; that text. */
  async waitForTerminal(pane, pattern, what, timeoutMs = WAIT_MS) {
    let seen = [];
    await this.until(
      async () => {
        seen = await this.terminals();
        return pattern.test(seen[pane] ?? "");
      },
      () => `${what} in pane ${pane}; it shows:\n${seen[pane]}`,
      timeoutMs,
    );
    return seen[pane];
  }

  /** Clicks a pane's terminal, as a person does before typing into it, and types a command. */
  async typeCommand(pane, command) {
    const screens = await this.all(".tab-container:not(.tab-container--hidden) .xterm-screen");
    await this.click(screens[pane]);
    await this.keys(command + ENTER);
  }

  /** Key presses into whatever has the focus; `ctrl` and `shift` hold Control and Shift for all of them. */
  async keys(text, { ctrl = false, shift = false } = {}) {
    const held = [...(ctrl ? [CONTROL] : []), ...(shift ? [SHIFT] : [])];
    const presses = held.map((value) => ({ type: "keyDown", value }));
    for (const ch of text) presses.push({ type: "keyDown", value: ch }, { type: "keyUp", value: ch });
    presses.push(...held.reverse().map((value) => ({ type: "keyUp", value })));
    await this.session.cmd("POST", "/actions", { actions: [{ type: "key", id: "keyboard", actions: presses }] });
    await this.session.cmd("DELETE", "/actions");
  }

  /** Scrolls the element into view, as a person scrolls to what they point at: pointer actions,
   *  unlike a click, do not scroll by themselves. */
  async reveal(el) {
    await this.session.execute(`arguments[0].scrollIntoView({ block: "nearest", inline: "nearest" });`, [el]);
    await this.settled();
  }

  /** Two quick clicks on the element. */
  async doubleClick(el) {
    await this.reveal(el);
    const press = [
      { type: "pointerDown", button: 0 },
      { type: "pointerUp", button: 0 },
    ];
    await this.session.cmd("POST", "/actions", {
      actions: [
        {
          type: "pointer",
          id: "mouse",
          parameters: { pointerType: "mouse" },
          actions: [{ type: "pointerMove", origin: el, x: 0, y: 0 }, ...press, ...press],
        },
      ],
    });
    await this.session.cmd("DELETE", "/actions");
  }

  /** Moves the pointer onto the element's centre, then does `then` there. */
  async pointer(el, then = []) {
    await this.reveal(el);
    await this.session.cmd("POST", "/actions", {
      actions: [
        {
          type: "pointer",
          id: "mouse",
          parameters: { pointerType: "mouse" },
          actions: [{ type: "pointerMove", origin: el, x: 0, y: 0 }, ...then],
        },
      ],
    });
    await this.session.cmd("DELETE", "/actions");
  }

  hover(el) {
    return this.pointer(el);
  }

  /** The release lands a few pixels on, inside the menu that opened at the pointer: the
   *  driver reports it as a release of the main button, which would make the element
   *  under the pointer see a click that no person's right click makes. (After a press of
   *  another button than the main one, the driver also types capitals as small letters.) */
  rightClick(el) {
    return this.pointer(el, [
      { type: "pointerDown", button: 2 },
      { type: "pointerMove", origin: "pointer", x: 4, y: 4 },
      { type: "pointerUp", button: 2 },
    ]);
  }

  /** A click on the element with Control held, as a person opens a link elsewhere. */
  async ctrlClick(el) {
    await this.session.cmd("POST", "/actions", {
      actions: [
        {
          type: "key",
          id: "keyboard",
          actions: [
            { type: "keyDown", value: CONTROL },
            { type: "pause" },
            { type: "pause" },
            { type: "keyUp", value: CONTROL },
          ],
        },
        {
          type: "pointer",
          id: "mouse",
          parameters: { pointerType: "mouse" },
          actions: [
            { type: "pointerMove", origin: el, x: 0, y: 0 },
            { type: "pointerDown", button: 0 },
            { type: "pointerUp", button: 0 },
            { type: "pause" },
          ],
        },
      ],
    });
    await this.session.cmd("DELETE", "/actions");
  }
}
