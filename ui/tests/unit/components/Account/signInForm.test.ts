// Installed before the UI store module creates its instance.
import "../../support/mediaQuery";
import { describe, expect, it, vi } from "vitest";
import { createElement } from "react";
import { SdkPreparationContext, type SdkPreparation } from "../../../../src/components/Account/sdkPreparation";
import { SIGN_IN_ANSWER_LIMIT_MS, SignInForm, UNREACHABLE } from "../../../../src/components/Account/SignInForm";
import { Drawer } from "../../../../src/components/Drawer/Drawer";
import { useUIStore } from "../../../../src/stores/uiStore";
import { WRONG_CODE_MESSAGE } from "../../../shared/fakeFrontendApi.mjs";
import { unloadedClerk, withClerk } from "../../../shared/testClerk";
import { useAuthService } from "../../support/authService";
import {
  byPlaceholder,
  byText,
  click,
  run,
  settleUntil,
  shows,
  type,
  useLibraryScreen,
} from "../../support/libraryScreen";

const screen = useLibraryScreen();
const service = useAuthService();
const ADA = "ada@example.com";

const heading = () => document.querySelector(".sign-in-heading h3")?.textContent;
const errorText = () => document.querySelector(".error-box")?.textContent ?? null;
const submit = () => click(document.querySelector('button[type="submit"]')!);

/** Submits the current step and waits until the form is no longer busy. */
async function send() {
  await submit();
  await settleUntil(() => !shows("Processing..."));
}

async function mountForm() {
  const onSuccess = vi.fn();
  await screen.mount(service.wrap(createElement(SignInForm, { onSuccess })));
  return onSuccess;
}

async function enterEmail(email: string) {
  await type(byPlaceholder("you@example.com"), email);
  await send();
}

async function enterCode(code: string) {
  await type(byPlaceholder("123456"), code);
  await send();
}

describe("signing in with an e-mail code", () => {
  it("sends a code to an existing account, verifies it and makes the session active", async () => {
    const ada = service.api.addUser(ADA, { firstName: "Ada" });
    const onSuccess = await mountForm();
    expect([heading(), shows("Sign in using a secure code sent to your email")]).toEqual(["Welcome Back", true]);
    await enterEmail(ADA);
    expect(heading()).toBe("Verify Identity");
    expect(shows(`We've sent a code to ${ADA}`)).toBe(true);
    expect(service.api.sentCodes.map((c) => c.email)).toEqual([ADA]);
    await enterCode(service.api.codeFor(ADA)!);
    expect(onSuccess).toHaveBeenCalledTimes(1);
    expect(service.clerk.user?.id).toBe(ada.id);
  });

  it("signs a new address up, verifies it and makes the new user's session active", async () => {
    const onSuccess = await mountForm();
    await click(byText("Sign up", "button"));
    expect([heading(), shows("Join Tarvix with your email address")]).toEqual(["Create Account", true]);
    await enterEmail("new@example.com");
    expect(heading()).toBe("Verify Identity");
    await enterCode(service.api.codeFor("new@example.com")!);
    expect(onSuccess).toHaveBeenCalledTimes(1);
    expect(service.clerk.user?.id).toBe(service.api.user("new@example.com").id);
  });

  // [case, set-up, steps, the red box's text, the heading it stays at]
  const failures: [string, () => void, () => Promise<void>, string, string][] = [
    [
      "an account without an e-mail code factor",
      () => service.api.noEmailCode.add(service.api.addUser(ADA).email),
      () => enterEmail(ADA),
      "Email verification is not available for this account.",
      "Welcome Back",
    ],
    [
      "an unknown account: the service's long message",
      () => undefined,
      () => enterEmail(ADA),
      "Couldn't find your account.",
      "Welcome Back",
    ],
    [
      "a wrong code: the service's long message",
      () => service.api.addUser(ADA),
      async () => {
        await enterEmail(ADA);
        await enterCode("000000");
      },
      WRONG_CODE_MESSAGE,
      "Verify Identity",
    ],
    [
      "a sign-up with a taken address",
      () => service.api.addUser(ADA),
      async () => {
        await click(byText("Sign up", "button"));
        await enterEmail(ADA);
      },
      "That email address is taken. Please try another.",
      "Create Account",
    ],
  ];
  it.each(failures)("%s is shown in the red box", async (_name, setUp, steps, text, stays) => {
    setUp();
    const onSuccess = await mountForm();
    await steps();
    expect([errorText(), heading()]).toEqual([text, stays]);
    expect(onSuccess).not.toHaveBeenCalled();
  });

  it("a refusal without a message of its own shows the step's own text and is logged", async () => {
    await mountForm();
    service.api.terseErrors = true;
    await enterEmail(ADA);
    expect(errorText()).toBe("Failed to sign in. Please check your credentials.");
    expect(screen.logs.some((l) => l.startsWith("error: Sign In Error:"))).toBe(true);
  });

  it("Back keeps the address; switching between sign-in and sign-up clears the error but keeps it", async () => {
    await mountForm();
    await enterEmail(ADA);
    expect(errorText()).toBe("Couldn't find your account.");
    await click(byText("Sign up", "button"));
    expect([heading(), errorText(), byPlaceholder("you@example.com").value]).toEqual(["Create Account", null, ADA]);
    await send();
    expect(heading()).toBe("Verify Identity");
    await type(byPlaceholder("123456"), "12");
    await click(byText("Back", "button"));
    expect([heading(), byPlaceholder("you@example.com").value]).toEqual(["Create Account", ADA]);
  });
});

describe("the sign-in drawer", () => {
  it("shows the note above the form and closes once signed in", async () => {
    service.api.addUser(ADA);
    await screen.mount(service.wrap(createElement(Drawer)));
    await run(() => useUIStore.getState().openDrawer("auth", { authRedirect: "close" }));
    expect(byText("Sign In", "h2")).toBeTruthy();
    expect(document.querySelector(".drawer-note")?.textContent).toMatch(/migrated automatically/);
    await enterEmail(ADA);
    await enterCode(service.api.codeFor(ADA)!);
    expect(useUIStore.getState().drawerMode).toBeNull();
  });
});

describe("a service that cannot be reached", () => {
  it("a service that is gone: the form says it cannot be reached, and logs the failure", async () => {
    await mountForm();
    await service.api.stop();
    await enterEmail(ADA);
    expect([errorText(), heading()]).toEqual([UNREACHABLE, "Welcome Back"]);
    expect(screen.logs.some((l) => l.startsWith("error: Sign In Error:"))).toBe(true);
  });

  it("a service that does not answer: Processing... until the limit, then it cannot be reached", async () => {
    service.api.addUser(ADA);
    await mountForm();
    await type(byPlaceholder("you@example.com"), ADA);
    const release = service.api.hold();
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"], shouldAdvanceTime: true });
    await submit();
    expect(shows("Processing...")).toBe(true);
    expect(document.querySelector<HTMLButtonElement>('button[type="submit"]')!.disabled).toBe(true);
    await run(() => vi.advanceTimersByTimeAsync(SIGN_IN_ANSWER_LIMIT_MS));
    vi.useRealTimers();
    expect([errorText(), shows("Processing...")]).toEqual([UNREACHABLE, false]);
    release();
  });
});

describe("before the SDK is ready", () => {
  /** The form inside the provider of an SDK that is not loaded, with a preparation the test answers. */
  async function mountUnprepared(failed = false) {
    const sdk = unloadedClerk(service.api.url);
    const prepared: { answer: (ready: boolean) => Promise<void>; asked: number } = {
      answer: async () => undefined,
      asked: 0,
    };
    const answer = new Promise<unknown>((resolve) => {
      prepared.answer = async (ready) => {
        if (ready) await sdk.load();
        resolve(ready ? sdk.clerk : null);
      };
    });
    const preparation: SdkPreparation = {
      failed: () => failed,
      subscribe: () => () => undefined,
      prepare: () => {
        prepared.asked++;
        return answer;
      },
    };
    const form = createElement(SignInForm, { onSuccess: vi.fn() });
    await screen.mount(
      createElement(SdkPreparationContext.Provider, { value: preparation }, withClerk(sdk.clerk, form)),
    );
    return prepared;
  }

  it("Send Code shows that it works and goes on once the SDK is prepared", async () => {
    service.api.addUser(ADA);
    const prepared = await mountUnprepared();
    expect(prepared.asked).toBe(0);
    await type(byPlaceholder("you@example.com"), ADA);
    await submit();
    expect(shows("Processing...")).toBe(true);
    await run(() => prepared.answer(true));
    await settleUntil(() => heading() === "Verify Identity");
    expect(service.api.sentCodes.map((c) => c.email)).toEqual([ADA]);
  });

  it("when it cannot be prepared, the service cannot be reached", async () => {
    const prepared = await mountUnprepared();
    await type(byPlaceholder("you@example.com"), ADA);
    await submit();
    await run(() => prepared.answer(false));
    await settleUntil(() => !shows("Processing..."));
    expect([errorText(), heading()]).toEqual([UNREACHABLE, "Welcome Back"]);
  });

  it("opening the form after a failed preparation tries it again", async () => {
    const prepared = await mountUnprepared(true);
    expect(prepared.asked).toBe(1);
  });
});
