// The part of Node's HTTP server that the test doubles use. The page's own type set has no
// Node types (they would replace the browser's fetch types).
declare module "node:http" {
  export type IncomingHttpHeaders = Record<string, string | string[] | undefined>;

  export interface IncomingMessage {
    method?: string;
    url?: string;
    headers: IncomingHttpHeaders;
    on(event: "data", listener: (chunk: string) => void): this;
    on(event: "end", listener: () => void): this;
    setEncoding(encoding: "utf8"): this;
  }

  export interface ServerResponse {
    writeHead(status: number, headers?: Record<string, string>): this;
    end(body?: string): this;
  }

  export interface Server {
    listen(port: number, host: string, callback: () => void): this;
    close(callback?: (error?: Error) => void): this;
    address(): { port: number; address: string; family: string } | string | null;
  }

  export function createServer(handler: (req: IncomingMessage, res: ServerResponse) => void): Server;
}
