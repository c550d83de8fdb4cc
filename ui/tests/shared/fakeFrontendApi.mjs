// The authentication service's frontend API on a loopback port (HTTP, or HTTPS with a given
// certificate), speaking its JSON for e-mail-code sign-in and sign-up, sessions, session
// tokens, profile updates and sign-out. A client is known by the "Authorization" header it
// was issued (native-application mode). The "sent" codes are kept for the test to read.
import { randomBytes } from "node:crypto";
import { createServer as createHttpServer } from "node:http";
import { createServer as createHttpsServer } from "node:https";

const now = () => Date.now();
/** How long a session token lasts, in seconds. */
export const TOKEN_LIFETIME_S = 600;
const newId = (prefix) => `${prefix}_${randomBytes(12).toString("hex")}`;
const base64url = (value) => Buffer.from(JSON.stringify(value)).toString("base64url");

export const WRONG_CODE_MESSAGE = "Incorrect code. Please check the code and try again.";

function apiError(status, code, longMessage, param) {
  const error = { code, message: longMessage, long_message: longMessage, meta: param ? { param_name: param } : {} };
  return { status, body: { errors: [error] } };
}

function environment() {
  const attribute = (enabled, extra = {}) => ({
    enabled,
    required: false,
    used_for_first_factor: enabled,
    first_factors: enabled ? ["email_code"] : [],
    used_for_second_factor: false,
    second_factors: [],
    verifications: enabled ? ["email_code"] : [],
    verify_at_sign_up: enabled,
    ...extra,
  });
  return {
    object: "environment",
    id: "environment_tarvix",
    auth_config: {
      object: "auth_config",
      id: "aac_tarvix",
      single_session_mode: true,
      claimed_at: null,
      reverification: false,
    },
    display_config: {
      object: "display_config",
      id: "display_config_tarvix",
      application_name: "Tarvix",
      instance_environment_type: "production",
      after_sign_in_url: "",
      after_sign_out_all_url: "",
      after_sign_out_one_url: "",
      after_sign_up_url: "",
      after_switch_session_url: "",
      branded: false,
      captcha_public_key: null,
      captcha_widget_type: null,
      captcha_public_key_invisible: null,
      captcha_provider: "turnstile",
      captcha_oauth_bypass: [],
      home_url: "",
      sign_in_url: "",
      sign_up_url: "",
      user_profile_url: "",
      organization_profile_url: "",
      create_organization_url: "",
      after_leave_organization_url: "",
      after_create_organization_url: "",
      waitlist_url: "",
      after_join_waitlist_url: "",
      logo_image_url: "",
      favicon_image_url: "",
      preferred_sign_in_strategy: "otp",
      support_email: "",
      terms_url: "",
      privacy_policy_url: "",
      show_devmode_warning: false,
      theme: {
        buttons: { font_color: "#ffffff", font_family: "", font_weight: "" },
        general: { color: "#c9a34b" },
        accounts: { background_color: "#ffffff" },
      },
    },
    user_settings: {
      attributes: {
        email_address: attribute(true, { required: true }),
        phone_number: attribute(false),
        username: attribute(false),
        web3_wallet: attribute(false),
        first_name: attribute(false),
        last_name: attribute(false),
        password: attribute(false),
        authenticator_app: attribute(false),
        ticket: attribute(false),
        backup_code: attribute(false),
        passkey: attribute(false),
      },
      actions: { delete_self: true, create_organization: false },
      social: {},
      saml: { enabled: false },
      enterprise_sso: { enabled: false },
      sign_in: { second_factor: { required: false } },
      sign_up: { captcha_enabled: false, mode: "public", legal_consent_enabled: false, progressive: true },
      password_settings: { min_length: 8, max_length: 72 },
      passkey_settings: { allow_autofill: false, show_sign_in_button: false },
      username_settings: { min_length: 4, max_length: 64 },
    },
    organization_settings: {
      enabled: false,
      max_allowed_memberships: 5,
      force_organization_selection: false,
      actions: { admin_delete: false },
      domains: { enabled: false, enrollment_modes: [], default_role: null },
      slug: { disabled: false },
      organization_creation_defaults: { enabled: false },
    },
    commerce_settings: {
      billing: {
        stripe_publishable_key: null,
        organization: { enabled: false, has_paid_plans: false },
        user: { enabled: false, has_paid_plans: false },
      },
    },
    api_keys_settings: { enabled: false },
    protect_config: null,
    maintenance_mode: false,
  };
}

export class FakeFrontendApi {
  /** Every request but a preflight: {method (after "_method"), path, query, headers, body (form fields)}. */
  requests = [];
  /** Routes the double does not know, as "METHOD path". */
  unhandled = [];
  /** Every code "sent" by e-mail: {email, code}. */
  sentCodes = [];
  /** The issuer the session tokens name. */
  issuer = "https://clerk.example.test";
  /** Addresses whose account offers no e-mail-code factor. */
  noEmailCode = new Set();
  /** When set, error answers carry no long message. */
  terseErrors = false;

  #users = new Map(); // e-mail -> user record
  #clients = new Map(); // authorization header -> client record
  #server = null;
  #port = 0;
  #tls = false;
  #held = null; // answers kept back by hold(), or null
  #tokens = new Map(); // session token -> session record

  /**
   * A user that exists before the test signs in.
   * @param {string} email
   * @param {{ firstName?: string | null, lastName?: string | null }} [names]
   */
  addUser(email, { firstName = null, lastName = null } = {}) {
    const created = now() - 86_400_000 * 30;
    const user = {
      id: newId("user"),
      emailId: newId("idn"),
      email,
      firstName,
      lastName,
      imageUrl: "",
      createdAt: created,
      updatedAt: created,
    };
    this.#users.set(email, user);
    return user;
  }

  user(email) {
    return this.#users.get(email);
  }

  /** The last code sent to `email`. */
  codeFor(email) {
    return [...this.sentCodes].reverse().find((c) => c.email === email)?.code;
  }

  /**
   * Starts listening on 127.0.0.1; `tls` {key, cert} serves HTTPS.
   * @param {{ tls?: { key: string | Buffer, cert: string | Buffer } }} [options]
   */
  async start({ tls } = {}) {
    this.#tls = !!tls;
    const handler = (req, res) => {
      const chunks = [];
      req.on("data", (c) => chunks.push(c));
      req.on("end", () => this.#answer(req, Buffer.concat(chunks), res));
    };
    this.#server = tls ? createHttpsServer({ key: tls.key, cert: tls.cert }, handler) : createHttpServer(handler);
    await new Promise((resolve) => this.#server.listen(0, "127.0.0.1", resolve));
    this.#port = this.#server.address().port;
    return this;
  }

  async stop() {
    this.#server?.closeAllConnections?.();
    await new Promise((resolve) => (this.#server ? this.#server.close(() => resolve()) : resolve()));
  }

  get url() {
    return `${this.#tls ? "https" : "http"}://127.0.0.1:${this.#port}`;
  }

  /** Serves a connection that arrived elsewhere (a tunnel through a proxy). */
  acceptSocket(socket) {
    this.#server.emit("connection", socket);
  }

  /** Keeps every answer back from now on, as a service that does not answer; the function
   *  returned sends them and answers again. */
  hold() {
    this.#held ??= [];
    return () => {
      const held = this.#held ?? [];
      this.#held = null;
      for (const send of held) send();
    };
  }

  /** The user whose live session issued `token`, or null: a token that this service never
   *  issued, that has expired (by the time `at`), or whose session has ended (signed out). */
  userOfToken(token, at = now()) {
    const session = this.#tokens.get(token);
    if (!session || session.tokenExpiry.get(token) < at) return null;
    const live = [...this.#clients.values()].some((c) => c.sessions.includes(session));
    return live ? ([...this.#users.values()].find((u) => u.id === session.userId) ?? null) : null;
  }

  count(method, path) {
    return this.requests.filter((r) => r.method === method && r.path === path).length;
  }

  // --- JSON forms of the service's objects

  #userJson(user) {
    return {
      object: "user",
      id: user.id,
      external_id: null,
      primary_email_address_id: user.emailId,
      primary_phone_number_id: null,
      primary_web3_wallet_id: null,
      image_url: user.imageUrl,
      has_image: user.imageUrl !== "",
      username: null,
      email_addresses: [
        {
          object: "email_address",
          id: user.emailId,
          email_address: user.email,
          verification: {
            object: "verification_email_code",
            status: "verified",
            strategy: "email_code",
            attempts: 1,
            expire_at: now() + 600_000,
          },
          linked_to: [],
          matches_sso_connection: false,
        },
      ],
      phone_numbers: [],
      web3_wallets: [],
      external_accounts: [],
      enterprise_accounts: [],
      passkeys: [],
      saml_accounts: [],
      organization_memberships: [],
      password_enabled: false,
      profile_image_id: "",
      first_name: user.firstName,
      last_name: user.lastName,
      totp_enabled: false,
      backup_code_enabled: false,
      two_factor_enabled: false,
      public_metadata: {},
      unsafe_metadata: {},
      last_sign_in_at: user.lastSignInAt ?? null,
      create_organization_enabled: false,
      create_organizations_limit: null,
      delete_self_enabled: true,
      legal_accepted_at: null,
      created_at: user.createdAt,
      updated_at: user.updatedAt,
    };
  }

  #jwt(session) {
    const issued = Math.floor(now() / 1000);
    const header = base64url({ alg: "RS256", kid: "ins_tarvix", typ: "JWT" });
    const claims = base64url({
      azp: "",
      exp: issued + TOKEN_LIFETIME_S,
      iat: issued,
      nbf: issued - 10,
      iss: this.issuer,
      sid: session.id,
      sub: session.userId,
      v: 2,
    });
    const token = `${header}.${claims}.${randomBytes(32).toString("base64url")}`;
    this.#tokens.set(token, session);
    (session.tokenExpiry ??= new Map()).set(token, (issued + TOKEN_LIFETIME_S) * 1000);
    return token;
  }

  #sessionJson(session) {
    const user = [...this.#users.values()].find((u) => u.id === session.userId);
    session.token = this.#jwt(session);
    return {
      object: "session",
      id: session.id,
      status: "active",
      factor_verification_age: [0, -1],
      expire_at: now() + 7 * 86_400_000,
      abandon_at: now() + 30 * 86_400_000,
      last_active_at: now(),
      last_active_token: { object: "token", id: newId("tkn"), jwt: session.token },
      last_active_organization_id: null,
      actor: null,
      tasks: null,
      user: this.#userJson(user),
      public_user_data: {
        first_name: user.firstName,
        last_name: user.lastName,
        image_url: user.imageUrl,
        has_image: user.imageUrl !== "",
        identifier: user.email,
        user_id: user.id,
      },
      created_at: session.createdAt,
      updated_at: now(),
    };
  }

  #verification(attempt) {
    if (!attempt.verification) return null;
    return {
      object: "verification_email_code",
      status: attempt.verification,
      strategy: "email_code",
      attempts: attempt.attempts ?? 0,
      expire_at: now() + 600_000,
      verified_at_client: "",
      error: null,
    };
  }

  #signInJson(signIn) {
    if (!signIn) return null;
    const user = this.#users.get(signIn.identifier);
    const factors =
      user && !this.noEmailCode.has(user.email)
        ? [{ strategy: "email_code", safe_identifier: user.email, email_address_id: user.emailId, primary: true }]
        : [];
    return {
      object: "sign_in",
      id: signIn.id,
      status: signIn.status,
      supported_identifiers: ["email_address"],
      identifier: signIn.identifier,
      user_data: {
        first_name: user?.firstName ?? null,
        last_name: user?.lastName ?? null,
        image_url: "",
        has_image: false,
      },
      supported_first_factors: factors,
      supported_second_factors: [],
      first_factor_verification: this.#verification(signIn),
      second_factor_verification: null,
      created_session_id: signIn.createdSessionId ?? null,
      abandon_at: now() + 86_400_000,
    };
  }

  #signUpJson(signUp) {
    if (!signUp) return null;
    const complete = signUp.status === "complete";
    return {
      object: "sign_up",
      id: signUp.id,
      status: signUp.status,
      required_fields: ["email_address"],
      optional_fields: [],
      missing_fields: [],
      unverified_fields: complete ? [] : ["email_address"],
      username: null,
      first_name: null,
      last_name: null,
      email_address: signUp.email,
      phone_number: null,
      web3_wallet: null,
      external_account_strategy: null,
      external_account: null,
      has_password: false,
      unsafe_metadata: {},
      created_session_id: signUp.createdSessionId ?? null,
      created_user_id: signUp.createdUserId ?? null,
      abandon_at: now() + 86_400_000,
      legal_accepted_at: null,
      locale: null,
      verifications: {
        email_address: signUp.verification
          ? {
              ...this.#verification(signUp),
              next_action: complete ? "" : "needs_attempt",
              supported_strategies: ["email_code"],
            }
          : null,
        phone_number: null,
        web3_wallet: null,
        external_account: null,
      },
    };
  }

  #clientJson(client) {
    return {
      object: "client",
      id: client.id,
      sessions: client.sessions.map((s) => this.#sessionJson(s)),
      sign_in: this.#signInJson(client.signIn),
      sign_up: this.#signUpJson(client.signUp),
      captcha_bypass: false,
      last_active_session_id: client.sessions.at(-1)?.id ?? null,
      last_authentication_strategy: client.sessions.length ? "email_code" : null,
      cookie_expires_at: now() + 365 * 86_400_000,
      created_at: client.createdAt,
      updated_at: now(),
    };
  }

  // --- the exchange

  #clientFor(header) {
    return header ? this.#clients.get(header) : undefined;
  }

  #newClient() {
    const header = `Bearer ${newId("client_token")}`;
    const client = { id: newId("client"), header, sessions: [], signIn: null, signUp: null, createdAt: now() };
    this.#clients.set(header, client);
    return client;
  }

  #sendCode(email) {
    const code = String(100000 + (randomBytes(4).readUInt32BE() % 900000));
    this.sentCodes.push({ email, code });
  }

  #startSession(client, user) {
    user.lastSignInAt = now();
    const session = { id: newId("sess"), userId: user.id, createdAt: now() };
    client.sessions = [session];
    return session;
  }

  #route(method, path, fields, client) {
    const wrap = (response) => ({ status: 200, body: { response, client: this.#clientJson(client) } });
    let m;
    if (method === "GET" && path === "/v1/environment") return { status: 200, body: environment() };
    if (path === "/v1/client" && (method === "GET" || method === "POST" || method === "PUT"))
      return wrap(this.#clientJson(client));
    if (method === "DELETE" && path === "/v1/client/sessions") {
      client.sessions = [];
      return wrap(this.#clientJson(client));
    }
    if (method === "DELETE" && path === "/v1/client") {
      client.sessions = [];
      return { status: 200, body: { response: { object: "client", id: client.id, deleted: true }, client: null } };
    }
    if (method === "POST" && path === "/v1/client/sign_ins") {
      const identifier = String(fields.identifier ?? "");
      if (!this.#users.has(identifier))
        return apiError(422, "form_identifier_not_found", "Couldn't find your account.", "identifier");
      client.signIn = { id: newId("sia"), identifier, status: "needs_first_factor" };
      return wrap(this.#signInJson(client.signIn));
    }
    if ((m = path.match(/^\/v1\/client\/sign_ins\/([^/]+)(?:\/(prepare_first_factor|attempt_first_factor))?$/))) {
      const signIn = client.signIn;
      if (!signIn || signIn.id !== m[1])
        return apiError(404, "resource_not_found", "The sign-in attempt was not found.");
      const user = this.#users.get(signIn.identifier);
      if (m[2] === "prepare_first_factor") {
        if (
          fields.strategy !== "email_code" ||
          fields.email_address_id !== user.emailId ||
          this.noEmailCode.has(user.email)
        ) {
          return apiError(
            422,
            "strategy_for_user_invalid",
            "The verification strategy is not valid for this account.",
            "strategy",
          );
        }
        this.#sendCode(user.email);
        signIn.verification = "unverified";
        signIn.attempts = 0;
      } else if (m[2] === "attempt_first_factor") {
        signIn.attempts = (signIn.attempts ?? 0) + 1;
        if (fields.strategy !== "email_code" || fields.code !== this.codeFor(user.email)) {
          return apiError(422, "form_code_incorrect", WRONG_CODE_MESSAGE, "code");
        }
        signIn.verification = "verified";
        signIn.status = "complete";
        signIn.createdSessionId = this.#startSession(client, user).id;
      }
      return wrap(this.#signInJson(signIn));
    }
    if (method === "POST" && path === "/v1/client/sign_ups") {
      const email = String(fields.email_address ?? "");
      if (!/^[^@\s]+@[^@\s]+\.[^@\s]+$/.test(email))
        return apiError(
          422,
          "form_param_format_invalid",
          "Email address must be a valid email address.",
          "email_address",
        );
      if (this.#users.has(email))
        return apiError(
          422,
          "form_identifier_exists",
          "That email address is taken. Please try another.",
          "email_address",
        );
      client.signUp = { id: newId("sua"), email, status: "missing_requirements" };
      return wrap(this.#signUpJson(client.signUp));
    }
    if ((m = path.match(/^\/v1\/client\/sign_ups\/([^/]+)(?:\/(prepare_verification|attempt_verification))?$/))) {
      const signUp = client.signUp;
      if (!signUp || signUp.id !== m[1])
        return apiError(404, "resource_not_found", "The sign-up attempt was not found.");
      if (m[2] === "prepare_verification") {
        this.#sendCode(signUp.email);
        signUp.verification = "unverified";
        signUp.attempts = 0;
      } else if (m[2] === "attempt_verification") {
        signUp.attempts = (signUp.attempts ?? 0) + 1;
        if (fields.strategy !== "email_code" || fields.code !== this.codeFor(signUp.email)) {
          return apiError(422, "form_code_incorrect", WRONG_CODE_MESSAGE, "code");
        }
        const user = this.addUser(signUp.email);
        user.createdAt = user.updatedAt = now();
        signUp.verification = "verified";
        signUp.status = "complete";
        signUp.createdUserId = user.id;
        signUp.createdSessionId = this.#startSession(client, user).id;
      }
      return wrap(this.#signUpJson(signUp));
    }
    if ((m = path.match(/^\/v1\/client\/sessions\/([^/]+)\/(touch|tokens|remove|end)$/))) {
      const session = client.sessions.find((s) => s.id === m[1]);
      if (!session) return apiError(404, "resource_not_found", "The session was not found.");
      if (m[2] === "tokens")
        return { status: 200, body: { object: "token", jwt: this.#sessionJson(session).last_active_token.jwt } };
      if (m[2] === "remove" || m[2] === "end") client.sessions = client.sessions.filter((s) => s !== session);
      return wrap(this.#sessionJson(session));
    }
    const signedIn = [...this.#users.values()].find((u) => u.id === client.sessions.at(-1)?.userId);
    if (method === "PATCH" && path === "/v1/me" && signedIn) {
      if ("first_name" in fields) signedIn.firstName = fields.first_name || null;
      if ("last_name" in fields) signedIn.lastName = fields.last_name || null;
      signedIn.updatedAt = now();
      return wrap(this.#userJson(signedIn));
    }
    if (method === "POST" && path === "/v1/me/profile_image" && signedIn) {
      signedIn.imageUrl = `https://img.example.test/${newId("img")}.png`;
      signedIn.updatedAt = now();
      return wrap({ object: "image", id: newId("img"), name: "avatar.png", public_url: signedIn.imageUrl });
    }
    return null;
  }

  #answer(req, raw, res) {
    if (this.#held) {
      this.#held.push(() => this.#answer(req, raw, res));
      return;
    }
    const url = new URL(req.url, "http://x");
    const method = (url.searchParams.get("_method") ?? req.method).toUpperCase();
    const type = String(req.headers["content-type"] ?? "");
    const fields = type.startsWith("application/x-www-form-urlencoded")
      ? Object.fromEntries(new URLSearchParams(raw.toString("utf8")))
      : {};

    const origin = req.headers.origin;
    const cors = origin
      ? {
          "Access-Control-Allow-Origin": origin,
          "Access-Control-Allow-Credentials": "true",
          "Access-Control-Allow-Headers": String(
            req.headers["access-control-request-headers"] ?? "authorization, content-type",
          ),
          "Access-Control-Allow-Methods": "GET, POST, PATCH, PUT, DELETE",
          "Access-Control-Expose-Headers": "Authorization",
        }
      : {};
    if (req.method === "OPTIONS") {
      res.writeHead(204, cors);
      return res.end();
    }
    this.requests.push({
      method,
      path: url.pathname,
      query: Object.fromEntries(url.searchParams),
      headers: req.headers,
      body: fields,
    });

    const header = String(req.headers.authorization ?? "");
    let client = this.#clientFor(header);
    // The environment belongs to no client; any other call without a known header gets one.
    const issued = !client && url.pathname !== "/v1/environment";
    if (issued) client = this.#newClient();
    const answer =
      this.#route(method, url.pathname, fields, client) ?? apiError(404, "resource_not_found", "Not found");
    if (answer.status === 404 && answer.body.errors[0].message === "Not found")
      this.unhandled.push(`${method} ${url.pathname}`);
    // A client that arrives without a known header is issued one.
    const headers = {
      "Content-Type": "application/json",
      ...cors,
      ...(issued ? { Authorization: client.header } : {}),
    };
    if (this.terseErrors) for (const error of answer.body?.errors ?? []) delete error.long_message;
    res.writeHead(answer.status, headers);
    res.end(JSON.stringify(answer.body));
  }
}
