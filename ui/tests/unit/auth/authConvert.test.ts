import { describe, expect, it } from "vitest";
import * as convert from "../../../src/auth/convert";

const at = (ms: number) => new Date(ms);

describe("snake case of factor keys", () => {
  it.each([
    ["strategy", "strategy"],
    ["safeIdentifier", "safe_identifier"],
    ["emailAddressId", "email_address_id"],
    ["Primary", "primary"],
    ["PrimaryKey", "primary_key"],
  ])("%s -> %s", (key, snake) => expect(convert.snakeCase(key)).toBe(snake));
});

describe("conversion of the SDK's resources", () => {
  const user = {
    id: "user_1",
    firstName: "Ada",
    imageUrl: "https://img/1",
    hasImage: true,
    emailAddresses: [{ id: "ea_1", emailAddress: "ada@example.org", linkedTo: [{ id: "l1", type: "oauth" }] }],
    organizationMemberships: [
      {
        id: "om_1",
        role: "admin",
        organization: { id: "org_1", name: "Acme", slug: null },
        publicUserData: { firstName: "Ada", userId: "user_1" },
        createdAt: at(5),
        updatedAt: at(6),
      },
    ],
    lastSignInAt: null,
    createdAt: at(1000.7),
  };
  const client = {
    id: "client_1",
    lastActiveSessionId: "sess_1",
    signIn: {
      id: "si_1",
      status: "needs_first_factor",
      userData: { firstName: "Ada" },
      supportedFirstFactors: [{ strategy: "email_code", emailAddressId: "ea_1", nested: { innerKey: 1 } }],
    },
    sessions: [
      {
        id: "sess_1",
        status: "active",
        expireAt: at(3000),
        lastActiveToken: { id: "tok", getRawString: () => "header.payload.sig" },
        user,
        publicUserData: { identifier: "ada@example.org" },
      },
    ],
    createdAt: at(10),
  };

  const out = convert.client(client)!;

  it("writes the client's keys in the API's order", () => {
    expect(Object.keys(out)).toEqual([
      "object",
      "id",
      "sessions",
      "sign_up",
      "sign_in",
      "captcha_bypass",
      "last_active_session_id",
      "last_authentication_strategy",
      "cookie_expires_at",
      "created_at",
      "updated_at",
    ]);
    expect(out).toMatchObject({
      object: "client",
      last_active_session_id: "sess_1",
      sign_up: null,
      cookie_expires_at: null,
      created_at: 10,
      updated_at: 0,
    });
  });

  it("turns dates into whole milliseconds and tokens into their raw text", () => {
    const session = (out.sessions as Record<string, unknown>[])[0];
    expect(session.expire_at).toBe(3000);
    expect(session.abandon_at).toBeNull();
    expect(session.last_active_token).toEqual({ object: "token", id: "tok", jwt: "header.payload.sig" });
    const u = session.user as Record<string, unknown>;
    expect(u.created_at).toBe(1000);
    expect(u.updated_at).toBe(0);
    expect(u.last_sign_in_at).toBeNull();
    expect(u.profile_image_id).toBe("https://img/1");
  });

  it("fills defaults and keeps user_id only when the SDK has one", () => {
    const session = (out.sessions as Record<string, unknown>[])[0];
    expect(session.public_user_data).toEqual({
      first_name: "",
      last_name: "",
      image_url: "",
      has_image: false,
      identifier: "ada@example.org",
    });
    const membership = (
      (session.user as Record<string, unknown>).organization_memberships as Record<string, unknown>[]
    )[0];
    expect(membership.public_user_data).toMatchObject({ first_name: "Ada", user_id: "user_1" });
    expect(membership.organization).toMatchObject({ object: "organization", slug: "" });
    const email = ((session.user as Record<string, unknown>).email_addresses as Record<string, unknown>[])[0];
    expect(email).toEqual({
      object: "email_address",
      id: "ea_1",
      email_address: "ada@example.org",
      linked_to: [{ object: "", id: "l1", type: "oauth" }],
      matches_sso_connection: null,
      verification: null,
    });
  });

  it("snake-cases only a factor's own keys", () => {
    const signIn = out.sign_in as Record<string, unknown>;
    expect(signIn.supported_identifiers).toEqual([]);
    expect(signIn.supported_second_factors).toEqual([]);
    expect(signIn.user_data).toEqual({ first_name: "Ada", last_name: "", image_url: "", has_image: false });
    expect(signIn.supported_first_factors).toEqual([
      { strategy: "email_code", email_address_id: "ea_1", nested: { innerKey: 1 } },
    ]);
  });

  it("leaves token texts out of diagnostics", () => {
    const text = JSON.stringify(convert.withoutTokens(out));
    expect(text).not.toContain("header.payload.sig");
    expect(text).toContain('"object":"token"');
  });

  it("answers null for absent resources", () => {
    expect(convert.client(null)).toBeNull();
    expect(convert.session(undefined)).toBeNull();
    expect(convert.user(null)).toBeNull();
    expect(convert.organization(null)).toBeNull();
  });
});
