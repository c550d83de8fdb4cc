// Random terminal output for the clamp's fuzz runs (the unit suite and bench/terminal_fuzz):
// text with valid and broken UTF-8, counted sequences with counts up to 2^31-1 and past it
// (after ESC [, as C1 CSI, with controls, bytes that make no character, further parameters
// and intermediates inside), sequences cut short, other CSI, OSC and DCS strings with
// sequences inside, and repeats. Each piece comes twice: as generated, and with every count
// of a counted sequence drawn within the screen (the same output as a well-behaved program
// would send it). Characters are bytes (0-255).

const COUNTED = ["A", "B", "E", "F", "L", "M", "S", "T", "e", "@", "C", "D", "I", "P", "X", "Z", "a"];
const COUNTED_WITH_INTERMEDIATES = [" @", " A", "'}", "'~"];
const INTRODUCERS = ["\x1b[", "\xc2\x9b", "\x1b\r[", "\x1b\x7f["];
// Bytes that make no character for the terminal's UTF-8 decoder, and controls it carries out inside a sequence.
const NOTHING = ["\xff", "\x80", "\xe2\x82", "\xc0\xaf", "\xed\xa0\x80", "\xef\xbb\xbf"];
const INSIDE = ["\n", "\b", "\r", "\x7f", ...NOTHING];
const ENDS = ["\x18", "\x1a", "\x1b", "\xc2\x9c", "\xc3\xa9"];
const TEXT = ["abc ", "héllo ", "\xe2\x82\xac", "\xf0\x9f\x98\x80", "\r\n", "\t", "\xff\xfe", "\xc2", "\x9b"];

/** A small seeded random source (mulberry32): the same seed gives the same output. */
function randomSource(seed) {
  let a = seed >>> 0;
  const next = () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  const int = (n) => Math.floor(next() * n);
  return { next, int, pick: (list) => list[int(list.length)] };
}

const bytesOf = (text) => Uint8Array.from(text, (c) => c.charCodeAt(0));

/**
 * `sequences` random pieces for a screen of `rows` x `cols`; with `replies`, also sequences
 * the terminal answers (device attributes and status, colour queries, DECRQSS).
 * @returns {{ output: Uint8Array, wellBehaved: Uint8Array, counted: number }}
 */
export function randomOutput({ seed, sequences, rows, cols, replies = false }) {
  const r = randomSource(seed);
  const hugeCount = () =>
    r.pick([
      String(rows + 1),
      "65535",
      "2147483647",
      "9".repeat(10 + r.int(30)),
      `000${1 + r.int(2 ** 31 - 1)}`,
      String(cols + 1 + r.int(2 ** 31 - cols - 1)),
    ]);
  const count = () => (r.next() < 0.7 ? hugeCount() : r.pick(["", "0", "1", String(rows), String(cols)]));
  const screenCount = () => String(1 + r.int(Math.min(rows, cols)));
  // Puts `bits` (controls, bytes that make no character) inside a count at a random place.
  const withInside = (digits) => {
    if (r.next() > 0.15 || digits.length === 0) return digits;
    const at = r.int(digits.length + 1);
    return digits.slice(0, at) + r.pick(INSIDE) + digits.slice(at);
  };
  const tail = () => (r.next() < 0.2 ? r.pick([";5", ";1;2", ":3", ";"]) : "");
  const counted = () => {
    const final = r.next() < 0.85 ? r.pick(COUNTED) : r.pick(COUNTED_WITH_INTERMEDIATES);
    const introducer = r.pick(INTRODUCERS);
    const after = `${tail()}${final}`;
    const asked = count();
    return [introducer + withInside(asked) + after, introducer + screenCount() + after];
  };
  const pieces = [
    [25, () => Array(2).fill(Array.from({ length: 1 + r.int(4) }, () => r.pick(TEXT)).join(""))],
    [35, counted],
    [
      5,
      () => {
        // A counted sequence that ends early: its final byte is text.
        const cut = `\x1b[${hugeCount()}${r.pick(ENDS)}${r.pick(COUNTED)}`;
        return [cut, cut];
      },
    ],
    [
      12,
      () => {
        const other = r.pick([
          `\x1b[${r.int(300)};${r.int(300)}m`,
          `\x1b[38;5;${r.int(256)}m\x1b[48;2;1;2;3m\x1b[m`,
          `\x1b[${hugeCount()};${hugeCount()}H`,
          `\x1b[${hugeCount()}d\x1b[${hugeCount()}G\x1b[${hugeCount()}\``,
          `\x1b[1;${hugeCount()}r\x1b[r`,
          `\x1b[?${hugeCount()}L\x1b[>${hugeCount()}b`,
          `\x1b[${hugeCount()}!L\x1b[${hugeCount()}$b`,
          `\x1b[${hugeCount()}?L`,
          "\x1b[?7l",
          "\x1b[?7h",
          "\x1b[?6h",
          "\x1b[?6l",
          "\x1b[4h",
          "\x1b[4l",
          "\x1b[J",
          "\x1b[2K",
          ...(replies ? ["\x1b[c", "\x1b[>c", "\x1b[6n", "\x1b[?6n", "\x1b[?2004$p"] : []),
        ]);
        return [other, other];
      },
    ],
    [
      10,
      () => {
        const [inside, insideSmall] = r.next() < 0.4 ? counted() : ["[99999L", "[5L"];
        const number = r.pick(["0", "2", "8", "10", "104", "112", "99999", hugeCount()]);
        const payload = r.pick(["title", `1;rgb:${r.int(256).toString(16)}/00/00`, "id=x;https://e.test/", ""]);
        const query = replies && r.next() < 0.2 ? ";?" : "";
        const end = r.pick(["\x07", "\x1b\\", "\xc2\x9c", ""]);
        return [
          `\x1b]${number};${payload}${query}${inside}${end}`,
          `\x1b]${number};${payload}${query}${insideSmall}${end}`,
        ];
      },
    ],
    [
      5,
      () => {
        const final = replies && r.next() < 0.5 ? `$q${r.pick(["m", "r", " q", '"q'])}` : "|";
        const dcs = `\x1bP${hugeCount()};${hugeCount()}${final}payload[99999L\x1b\\`;
        return [dcs, dcs];
      },
    ],
    [
      4,
      () => {
        const esc = r.pick(["\x1b(B", "\x1b7", "\x1b8", "\x1bx[99999L", "\x1b#8", "\x1bD", "\x1bM"]);
        return [esc, esc];
      },
    ],
    [
      4,
      () => {
        const asked = count();
        return [`x\x1b[${withInside(asked)}b`, `x\x1b[${1 + r.int(5)}b`];
      },
    ],
  ];
  const total = pieces.reduce((sum, [weight]) => sum + weight, 0);
  const out = [];
  const twin = [];
  let countedPieces = 0;
  for (let i = 0; i < sequences; i++) {
    let roll = r.int(total);
    const at = pieces.findIndex(([weight]) => (roll -= weight) < 0);
    if (at === 1 || at === pieces.length - 1) countedPieces++;
    const [generated, small] = pieces[at][1]();
    out.push(generated);
    twin.push(small);
  }
  return { output: bytesOf(out.join("")), wellBehaved: bytesOf(twin.join("")), counted: countedPieces };
}

/** Cuts `data` into pieces of 1 to `largest` bytes, at random places of the seed. */
export function randomPieces(data, seed, largest) {
  const r = randomSource(seed);
  const out = [];
  for (let at = 0; at < data.length;) {
    const size = 1 + r.int(largest);
    out.push(data.subarray(at, at + size));
    at += size;
  }
  return out;
}
