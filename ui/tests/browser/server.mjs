// Serves built folders on loopback: "/" from the page build, "/harness/" from the harness.
import { createServer } from "node:http";
import { readFile } from "node:fs/promises";
import path from "node:path";

const types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".png": "image/png" };

export function serve(roots) {
  const server = createServer(async (req, res) => {
    const url = new URL(req.url, "http://localhost");
    const [prefix, root] = Object.entries(roots).find(([p]) => url.pathname.startsWith(p));
    let rel = url.pathname.slice(prefix.length) || "index.html";
    let file = path.join(root, path.normalize("/" + rel));
    let body = await readFile(file).catch(() => null);
    if (!body) {
      // Any other path shows the page shell, as the program serves it.
      file = path.join(root, "index.html");
      body = await readFile(file);
    }
    res.writeHead(200, { "content-type": types[path.extname(file)] ?? "application/octet-stream" });
    res.end(body);
  });
  return new Promise((resolve) => {
    server.listen(0, "127.0.0.1", () => resolve({ server, origin: `http://127.0.0.1:${server.address().port}` }));
  });
}
