// Turns the SDK's resources (camelCase, Date objects) into the frontend API's JSON objects
// that the auth event carries, keys in the API's order.
import type { Resource } from "./sdk";

type Json = Record<string, unknown>;

const value = (v: unknown) => (v === undefined ? null : v);
const or = (v: unknown, fallback: unknown) => (v === undefined || v === null ? fallback : v);
const list = <T>(items: T[] | null | undefined, convert: (item: T) => unknown) => (items ?? []).map(convert);

/** A date as whole milliseconds since the epoch; `fallback` when it is missing. */
export function time(d: unknown, fallback: number | null = null): number | null {
  if (d instanceof Date) return Math.trunc(d.getTime());
  if (typeof d === "number") return Math.trunc(d);
  return fallback;
}

/** "firstName" -> "first_name"; a capital at the start only becomes lower case. */
export function snakeCase(key: string): string {
  return key.replace(/[A-Z]/g, (c, i: number) => (i === 0 ? c.toLowerCase() : `_${c.toLowerCase()}`));
}

function snakeKeys(factor: Resource): Json {
  return Object.fromEntries(Object.entries(factor).map(([k, v]) => [snakeCase(k), v]));
}

const linkedTo = (links: Resource[] | null | undefined) =>
  list(links, (l) => ({ object: "", id: value(l.id), type: value(l.type) }));

export function publicUserData(d: Resource | null | undefined): Json | null {
  if (!d) return null;
  const out: Json = {
    first_name: or(d.firstName, ""),
    last_name: or(d.lastName, ""),
    image_url: or(d.imageUrl, ""),
    has_image: or(d.hasImage, false),
    identifier: or(d.identifier, ""),
  };
  if (d.userId) out.user_id = d.userId;
  return out;
}

export function emailAddress(e: Resource): Json {
  return {
    object: "email_address",
    id: value(e.id),
    email_address: value(e.emailAddress),
    linked_to: linkedTo(e.linkedTo),
    matches_sso_connection: value(e.matchesSsoConnection),
    verification: null,
  };
}

export function phoneNumber(p: Resource): Json {
  return {
    object: "phone_number",
    id: value(p.id),
    phone_number: value(p.phoneNumber),
    reserved_for_second_factor: value(p.reservedForSecondFactor),
    default_second_factor: value(p.defaultSecondFactor),
    linked_to: linkedTo(p.linkedTo),
    verification: null,
  };
}

export function web3Wallet(w: Resource): Json {
  return { object: "web3_wallet", id: value(w.id), web3_wallet: value(w.web3Wallet), verification: null };
}

export function externalAccount(a: Resource): Json {
  return {
    object: "external_account",
    id: value(a.id),
    provider: value(a.provider),
    identification_id: value(a.identificationId),
    provider_user_id: value(a.providerUserId),
    approved_scopes: value(a.approvedScopes),
    email_address: value(a.emailAddress),
    first_name: value(a.firstName),
    last_name: value(a.lastName),
    image_url: value(a.imageUrl),
    username: or(a.username, ""),
    phone_number: or(a.phoneNumber, ""),
    public_metadata: value(a.publicMetadata),
    label: or(a.label, ""),
  };
}

export function enterpriseConnection(c: Resource | null | undefined): Json | null {
  if (!c) return null;
  return {
    object: "enterprise_account_connection",
    id: or(c.id, ""),
    active: value(c.active),
    allow_idp_initiated: value(c.allowIdpInitiated),
    allow_subdomains: value(c.allowSubdomains),
    disable_additional_identifications: value(c.disableAdditionalIdentifications),
    domain: value(c.domain),
    logo_public_url: value(c.logoPublicUrl),
    name: value(c.name),
    protocol: value(c.protocol),
    provider: value(c.provider),
    sync_user_attributes: value(c.syncUserAttributes),
    created_at: 0,
    updated_at: 0,
    enterprise_connection_id: value(c.enterpriseConnectionId),
  };
}

export function enterpriseAccount(a: Resource): Json {
  return {
    object: "enterprise_account",
    id: or(a.id, ""),
    active: or(a.active, false),
    email_address: or(a.emailAddress, ""),
    enterprise_connection: enterpriseConnection(a.enterpriseConnection),
    first_name: or(a.firstName, ""),
    last_name: or(a.lastName, ""),
    protocol: value(a.protocol),
    provider: value(a.provider),
    provider_user_id: or(a.providerUserId, ""),
    public_metadata: or(a.publicMetadata, {}),
    verification: null,
    enterprise_connection_id: value(a.enterpriseConnectionId),
    last_authenticated_at: time(a.lastAuthenticatedAt),
  };
}

export function passkey(p: Resource): Json {
  return {
    object: "passkey",
    id: value(p.id),
    name: value(p.name),
    verification: null,
    last_used_at: time(p.lastUsedAt),
    updated_at: time(p.updatedAt),
    created_at: time(p.createdAt),
  };
}

export function organization(o: Resource | null | undefined): Json | null {
  if (!o) return null;
  return {
    object: "organization",
    id: value(o.id),
    image_url: value(o.imageUrl),
    has_image: value(o.hasImage),
    name: value(o.name),
    slug: or(o.slug, ""),
    public_metadata: value(o.publicMetadata),
    created_at: time(o.createdAt),
    updated_at: time(o.updatedAt),
    members_count: value(o.membersCount),
    pending_invitations_count: value(o.pendingInvitationsCount),
    admin_delete_enabled: value(o.adminDeleteEnabled),
    max_allowed_memberships: value(o.maxAllowedMemberships),
  };
}

export function organizationMembership(m: Resource): Json {
  return {
    object: "organization_membership",
    id: value(m.id),
    organization: organization(m.organization),
    permissions: value(m.permissions),
    public_metadata: value(m.publicMetadata),
    public_user_data: publicUserData(m.publicUserData),
    role: value(m.role),
    role_name: value(m.roleName),
    created_at: time(m.createdAt),
    updated_at: time(m.updatedAt),
  };
}

export function user(u: Resource | null | undefined): Json | null {
  if (!u) return null;
  return {
    object: "user",
    id: value(u.id),
    external_id: value(u.externalId),
    primary_email_address_id: value(u.primaryEmailAddressId),
    primary_phone_number_id: value(u.primaryPhoneNumberId),
    primary_web3_wallet_id: value(u.primaryWeb3WalletId),
    image_url: value(u.imageUrl),
    has_image: value(u.hasImage),
    username: value(u.username),
    email_addresses: list(u.emailAddresses, emailAddress),
    phone_numbers: list(u.phoneNumbers, phoneNumber),
    web3_wallets: list(u.web3Wallets, web3Wallet),
    external_accounts: list(u.externalAccounts, externalAccount),
    enterprise_accounts: list(u.enterpriseAccounts, enterpriseAccount),
    passkeys: list(u.passkeys, passkey),
    organization_memberships: list(u.organizationMemberships, organizationMembership),
    password_enabled: value(u.passwordEnabled),
    profile_image_id: value(u.imageUrl),
    first_name: value(u.firstName),
    last_name: value(u.lastName),
    totp_enabled: value(u.totpEnabled),
    backup_code_enabled: value(u.backupCodeEnabled),
    two_factor_enabled: value(u.twoFactorEnabled),
    public_metadata: value(u.publicMetadata),
    unsafe_metadata: value(u.unsafeMetadata),
    last_sign_in_at: time(u.lastSignInAt),
    create_organization_enabled: value(u.createOrganizationEnabled),
    create_organizations_limit: value(u.createOrganizationsLimit),
    delete_self_enabled: value(u.deleteSelfEnabled),
    legal_accepted_at: time(u.legalAcceptedAt),
    updated_at: time(u.updatedAt, 0),
    created_at: time(u.createdAt, 0),
  };
}

function token(t: Resource | null | undefined): Json | null {
  if (!t) return null;
  const jwt = typeof t.getRawString === "function" ? t.getRawString() : t.raw;
  return { object: "token", id: value(t.id), jwt: value(jwt) };
}

export function session(s: Resource | null | undefined): Json | null {
  if (!s) return null;
  return {
    object: "session",
    id: value(s.id),
    status: value(s.status),
    factor_verification_age: value(s.factorVerificationAge),
    expire_at: time(s.expireAt),
    abandon_at: time(s.abandonAt),
    last_active_at: time(s.lastActiveAt),
    last_active_token: token(s.lastActiveToken),
    last_active_organization_id: value(s.lastActiveOrganizationId),
    actor: value(s.actor),
    tasks: value(s.tasks),
    user: user(s.user),
    public_user_data: publicUserData(s.publicUserData),
    created_at: time(s.createdAt),
    updated_at: time(s.updatedAt),
  };
}

export function signUp(a: Resource | null | undefined): Json | null {
  if (!a) return null;
  return {
    object: "sign_up",
    id: value(a.id),
    status: value(a.status),
    required_fields: value(a.requiredFields),
    optional_fields: value(a.optionalFields),
    missing_fields: value(a.missingFields),
    unverified_fields: value(a.unverifiedFields),
    username: value(a.username),
    first_name: value(a.firstName),
    last_name: value(a.lastName),
    email_address: value(a.emailAddress),
    phone_number: value(a.phoneNumber),
    web3_wallet: value(a.web3wallet),
    external_account_strategy: null,
    external_account: null,
    has_password: value(a.hasPassword),
    unsafe_metadata: value(a.unsafeMetadata),
    created_session_id: value(a.createdSessionId),
    created_user_id: value(a.createdUserId),
    abandon_at: value(a.abandonAt),
    legal_accepted_at: value(a.legalAcceptedAt),
    verifications: null,
    locale: value(a.locale),
  };
}

export function signIn(a: Resource | null | undefined): Json | null {
  if (!a) return null;
  const userData = a.userData ?? {};
  return {
    object: "sign_in",
    id: value(a.id),
    status: value(a.status),
    supported_identifiers: [],
    identifier: value(a.identifier),
    user_data: {
      first_name: or(userData.firstName, ""),
      last_name: or(userData.lastName, ""),
      image_url: or(userData.imageUrl, ""),
      has_image: or(userData.hasImage, false),
    },
    supported_first_factors: list(a.supportedFirstFactors, snakeKeys),
    supported_second_factors: list(a.supportedSecondFactors, snakeKeys),
    first_factor_verification: null,
    second_factor_verification: null,
    created_session_id: value(a.createdSessionId),
  };
}

export function client(c: Resource | null | undefined): Json | null {
  if (!c) return null;
  return {
    object: "client",
    id: value(c.id),
    sessions: list(c.sessions, session),
    sign_up: signUp(c.signUp),
    sign_in: signIn(c.signIn),
    captcha_bypass: value(c.captchaBypass),
    last_active_session_id: value(c.lastActiveSessionId),
    last_authentication_strategy: value(c.lastAuthenticationStrategy),
    cookie_expires_at: time(c.cookieExpiresAt),
    created_at: time(c.createdAt, 0),
    updated_at: time(c.updatedAt, 0),
  };
}

/** A deep copy without the texts of tokens, for diagnostics. */
export function withoutTokens(v: unknown): unknown {
  if (Array.isArray(v)) return v.map(withoutTokens);
  if (v && typeof v === "object") {
    const out: Json = {};
    for (const [k, inner] of Object.entries(v as Json)) {
      if (k === "jwt" && (v as Json).object === "token") continue;
      out[k] = withoutTokens(inner);
    }
    return out;
  }
  return v;
}
