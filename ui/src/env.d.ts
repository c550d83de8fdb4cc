/// <reference types="vite/client" />

interface ImportMetaEnv {
  /** The cloud service's HTTPS origin, fixed when the page is built. */
  readonly CLOUD_API_URL?: string;
  /** The authentication service's publishable key, fixed when the page is built. */
  readonly CLERK_PUBLISHABLE_KEY?: string;
  /** The maker's web site (scheme and host), fixed when the page is built. */
  readonly MAKER_SITE_URL?: string;
  /** The maker's name, fixed when the page is built. */
  readonly MAKER_NAME?: string;
}

interface ImportMeta {
  readonly env: ImportMetaEnv;
}
