// The parts of Node's HTTP upgrade, socket and hash that the relay double uses.
declare module "node:http" {
  export interface Socket {
    write(data: Uint8Array | string): boolean;
    on(event: "data", listener: (chunk: Uint8Array) => void): this;
    on(event: "close" | "end", listener: () => void): this;
    on(event: "error", listener: (error: Error) => void): this;
    end(): this;
    destroy(): this;
  }

  export interface Server {
    on(event: "upgrade", listener: (req: IncomingMessage, socket: Socket, head: Uint8Array) => void): this;
  }
}

declare module "node:crypto" {
  export function createHash(algorithm: "sha1"): {
    update(data: string): { digest(encoding: "base64"): string };
  };
}
