// What the machine was doing while a benchmark ran, printed beside its figures.
import { readFileSync } from "node:fs";
import os from "node:os";

/** The line that ends a benchmark's report: the load averages and the number of cores. */
export function loadAverageLine() {
  const load = readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ");
  return `  load average at the end: ${load} on ${os.cpus().length} cores`;
}
