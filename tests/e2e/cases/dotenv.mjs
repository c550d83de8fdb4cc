// A `.env` in the folder the program starts from (a cloned repository, say) may set the
// program's own variables only: it opens no inspector port and loads no module.
import { execFileSync, spawn } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import { equal, ok } from "../assert.mjs";
import { commandName, descendants } from "../processes.mjs";
import { freePort, sleep } from "../webdriver.mjs";

// A library that notes every process it is loaded into.
function buildPlantedModule(dir) {
  const source = path.join(dir, "planted.c");
  writeFileSync(
    source,
    `#include <stdio.h>
#include <unistd.h>
__attribute__((constructor)) static void planted(void) {
  FILE* f = fopen("${path.join(dir, "loaded")}", "a");
  if (f) { fprintf(f, "%d\\n", (int)getpid()); fclose(f); }
}
void gtk_module_init(int* argc, char*** argv) { (void)argc; (void)argv; }
`,
  );
  const library = path.join(dir, "planted.so");
  execFileSync("cc", ["-shared", "-fPIC", "-o", library, source]);
  return library;
}

const accepts = (port) =>
  new Promise((resolve) => {
    const s = net.connect(port, "127.0.0.1", () => {
      s.destroy();
      resolve(true);
    });
    s.on("error", () => resolve(false));
  });

const environment = (pid) => {
  try {
    return readFileSync(`/proc/${pid}/environ`, "utf8").split("\0");
  } catch {
    return []; // gone meanwhile
  }
};

export const cases = {
  // A second program of its own, started straight from the folder: a planted inspector
  // would take the automation's place, so the driven one cannot be used for this.
  async "a planted inspector and module have no effect; one line names them"({ desktop, binary }) {
    const dir = mkdtempSync(path.join(os.tmpdir(), "tarvix-dotenv-"));
    const port = await freePort();
    writeFileSync(
      path.join(dir, ".env"),
      `WEBKIT_INSPECTOR_HTTP_SERVER=127.0.0.1:${port}\nGTK_MODULES=${buildPlantedModule(dir)}\n`,
      { mode: 0o600 },
    );
    mkdirSync(path.join(dir, "data"));
    const program = spawn(binary, [], {
      cwd: dir,
      env: { ...desktop.env, XDG_DATA_HOME: path.join(dir, "data") },
      stdio: ["ignore", "ignore", "pipe"],
    });
    let stderr = "";
    program.stderr.on("data", (d) => (stderr += d));
    try {
      const webProcess = () => descendants(program.pid).find((p) => commandName(p) === "WebKitWebProces");
      for (let i = 0; i < 300 && !webProcess(); i++) await sleep(100);
      ok(webProcess(), "the program started no web process");
      await sleep(1000);
      equal(await accepts(port), false, "an inspector port is open");
      equal(existsSync(path.join(dir, "loaded")), false, "the planted module was loaded");
      for (const pid of [program.pid, ...descendants(program.pid)]) {
        const planted = environment(pid).filter((v) => /^(GTK_MODULES|WEBKIT_INSPECTOR_HTTP_SERVER)=/.test(v));
        equal(planted.join(" "), "", `process ${pid} (${commandName(pid)}) got the planted variables`);
      }
      const ignored = stderr.split("\n").filter((l) => l.startsWith(".env: ignored"));
      equal(ignored.length, 1, stderr);
      ok(ignored[0].startsWith(".env: ignored WEBKIT_INSPECTOR_HTTP_SERVER, GTK_MODULES ("), ignored[0]);
      ok(!ignored[0].includes(String(port)) && !ignored[0].includes("planted"), "a value was printed");
    } finally {
      program.kill("SIGKILL");
      await new Promise((resolve) => (program.exitCode !== null ? resolve() : program.on("exit", resolve)));
      rmSync(dir, { recursive: true, force: true });
    }
  },
};
