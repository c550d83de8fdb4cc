/// <reference types="vite/client" />

interface ImportMetaEnv {
  /** The cloud service's HTTPS origin, fixed when the page is built. */
  readonly CLOUD_API_URL?: string;
}

interface ImportMeta {
  readonly env: ImportMetaEnv;
}
