// What a person does in a terminal, told apart from what the terminal says by itself: keys,
// pastes and mouse reports, against its answers to its programs' queries (device attributes,
// cursor reports, settings and colour queries) and its focus reports. The library tells them
// apart inside (its core service announces a person's input right before the text it makes)
// but has no public event for it.
import type { IDisposable, IEvent, Terminal } from "@xterm/xterm";

interface WithCore {
  _core?: { coreService?: { onUserInput?: IEvent<void> } };
}

/** Hears each text the terminal produces, with whether a person made it. Should the library
 *  no longer announce a person's input, no text counts as a person's. */
export function onTerminalText(terminal: Terminal, handler: (text: string, byPerson: boolean) => void): IDisposable {
  const personInput = (terminal as unknown as WithCore)._core?.coreService?.onUserInput;
  let announced = false;
  const person = personInput?.(() => (announced = true));
  const text = terminal.onData((data) => {
    const byPerson = announced;
    announced = false;
    handler(data, byPerson);
  });
  return {
    dispose: () => {
      person?.dispose();
      text.dispose();
    },
  };
}
