// The memory a process tree holds, each physical page counted once, whoever else maps it.
// PSS splits a page among every process on the machine that maps it: the tree's PSS falls
// when another WebKit program runs at the same time, since the engine's libraries are then
// shared with it. Needs root (the page frame numbers of /proc/<pid>/pagemap).
import { closeSync, openSync, readFileSync, readSync } from "node:fs";
import { commandName, descendants } from "../tests/e2e/processes.mjs";

const PAGE_KIB = 4;
const PFN_MASK = (1n << 55n) - 1n;
const PRESENT = 1n << 63n;
const CHUNK_PAGES = 1 << 17;

// The mappings of a process with their resident, shared and proportional sizes in KiB.
function mappings(pid) {
  const list = [];
  let current = null;
  for (const line of readFileSync(`/proc/${pid}/smaps`, "utf8").split("\n")) {
    const range = line.match(/^([0-9a-f]+)-([0-9a-f]+) /);
    if (range) {
      current = { start: parseInt(range[1], 16), end: parseInt(range[2], 16), rss: 0, shared: 0, pss: 0 };
      list.push(current);
      continue;
    }
    const field = line.match(/^(Rss|Pss|Shared_Clean|Shared_Dirty):\s+(\d+) kB/);
    if (!field || !current) continue;
    const kib = Number(field[2]);
    if (field[1] === "Rss") current.rss = kib;
    else if (field[1] === "Pss") current.pss = kib;
    else current.shared += kib;
  }
  return list;
}

// Adds the frame numbers of the resident pages of `mapping` to `frames`.
function addFrames(fd, mapping, frames) {
  const first = mapping.start / 4096;
  const count = (mapping.end - mapping.start) / 4096;
  for (let done = 0; done < count; done += CHUNK_PAGES) {
    const pages = Math.min(CHUNK_PAGES, count - done);
    const buffer = Buffer.alloc(pages * 8);
    readSync(fd, buffer, 0, buffer.length, (first + done) * 8);
    for (let i = 0; i < pages; i++) {
      const entry = buffer.readBigUInt64LE(i * 8);
      if (!(entry & PRESENT)) continue;
      const frame = entry & PFN_MASK;
      if (frame === 0n) throw new Error("page frame numbers need root (bench/tree_memory.mjs)");
      frames.add(Number(frame));
    }
  }
}

/** `root` and its descendants: `kib`, the resident memory with every page counted once (a
 *  mapping without shared pages by its size, the rest by distinct frames); `pss` in KiB; the
 *  processes' names. */
export function treeMemory(root) {
  const frames = new Set();
  let unshared = 0;
  let pss = 0;
  const names = [];
  for (const pid of [root, ...descendants(root)]) {
    let fd = null;
    try {
      for (const mapping of mappings(pid)) {
        pss += mapping.pss;
        if (mapping.rss === 0) continue;
        if (mapping.shared === 0) {
          unshared += mapping.rss;
          continue;
        }
        fd ??= openSync(`/proc/${pid}/pagemap`, "r");
        addFrames(fd, mapping, frames);
      }
      names.push(commandName(pid));
    } catch (error) {
      if (error.code !== "ENOENT" && error.code !== "ESRCH") throw error;
      // Gone meanwhile.
    } finally {
      if (fd !== null) closeSync(fd);
    }
  }
  return { kib: unshared + frames.size * PAGE_KIB, pss, names };
}
