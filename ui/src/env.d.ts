/// <reference types="vite/client" />

interface ImportMetaEnv {
  /** The cloud service's HTTPS origin, fixed when the page is built. */
  readonly CLOUD_API_URL?: string;
  /** The authentication service's publishable key, fixed when the page is built. */
  readonly CLERK_PUBLISHABLE_KEY?: string;
}

interface ImportMeta {
  readonly env: ImportMetaEnv;
}
