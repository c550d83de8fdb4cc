// The process tree of a program as /proc shows it: its descendants and their memory.
import { readFileSync, readdirSync } from "node:fs";
import path from "node:path";

// The state letter and parent of a process, or null once it is gone.
function statOf(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    const [state, ppid] = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
    return { state, ppid: Number(ppid) };
  } catch {
    return null;
  }
}

const alive = (stat) => stat !== null && stat.state !== "Z" && stat.state !== "X";

// Live processes by pid, with their parents.
function parents() {
  const map = new Map();
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    const stat = statOf(name);
    if (alive(stat)) map.set(Number(name), stat.ppid);
  }
  return map;
}

/** Whether the process still runs (an ended one that its parent has not reaped does not). */
export function running(pid) {
  return alive(statOf(pid));
}

/** Every live process below `root`, not `root` itself. */
export function descendants(root) {
  const all = parents();
  const tree = new Set([root]);
  for (let grew = true; grew;) {
    grew = false;
    for (const [pid, ppid] of all) {
      if (tree.has(ppid) && !tree.has(pid)) {
        tree.add(pid);
        grew = true;
      }
    }
  }
  tree.delete(root);
  return [...tree];
}

/** The child of `parent` started from `command` (its file name, as the kernel keeps it). */
export function launchedBy(parent, command) {
  const name = path.basename(command).slice(0, 15);
  for (const [pid, ppid] of parents()) {
    if (ppid === parent && commandName(pid) === name) return pid;
  }
  throw new Error(`no ${name} under process ${parent}`);
}

/** The command name of a process, or "" once it is gone. */
export function commandName(pid) {
  try {
    return readFileSync(`/proc/${pid}/comm`, "utf8").trim();
  } catch {
    return "";
  }
}

/** Proportional set size in KiB of `root` and all its descendants, with their names. */
export function treePss(root) {
  let kib = 0;
  const names = [];
  for (const pid of [root, ...descendants(root)]) {
    try {
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
      kib += Number(rollup.match(/^Pss:\s+(\d+)/m)[1]);
      names.push(commandName(pid));
    } catch {
      // Gone meanwhile.
    }
  }
  return { kib, names };
}
