// Sign-in and sign-up with a one-time code sent by e-mail, through the authentication SDK.
import { useClerk, useSignIn, useSignUp } from "@clerk/clerk-react";
import { isClerkAPIResponseError } from "@clerk/clerk-react/errors";
import { Field } from "../common/Field";
import { Icon } from "../common/icons";
import { NoticeBox } from "../common/NoticeBox";
import { useEffect, useState, type FormEvent } from "react";
import { useSdkPreparation } from "./sdkPreparation";
import "../common/buttons.css";
import "../Forms/Forms.css";
import "../Keys/Keys.css";
import "./Account.css";

type Step = "signin" | "signup" | "verify_signin" | "verify_signup";

const HEADINGS: Record<Step, string> = {
  signin: "Welcome Back",
  signup: "Create Account",
  verify_signin: "Verify Identity",
  verify_signup: "Verify Identity",
};

const SUBMIT_LABELS: Record<Step, string> = {
  signin: "Send Code",
  signup: "Create Account",
  verify_signin: "Verify Identity",
  verify_signup: "Verify Identity",
};

// What the console and the form say when a step's call fails without a message of its own.
const FAILURES: Record<Step, [log: string, text: string]> = {
  signin: ["Sign In Error:", "Failed to sign in. Please check your credentials."],
  signup: ["Sign Up Error:", "Failed to sign up. Email might be invalid or already taken."],
  verify_signin: ["Verification Error:", "Invalid verification code."],
  verify_signup: ["Verification Error:", "Invalid verification code."],
};

export const NO_EMAIL_CODE = "Email verification is not available for this account.";
export const VERIFICATION_FAILED = "Verification failed. Please check the code.";
export const UNREACHABLE = "The sign-in service cannot be reached. Check your connection and try again.";
/** How long a step waits for the service (and for the SDK to be prepared) before giving up. */
export const SIGN_IN_ANSWER_LIMIT_MS = 30_000;

/** The service did not answer: not prepared, not reached, or not in time. */
class Unreachable extends Error {}

/** The long message of the failure's first error, when it carries one. */
function longMessage(failure: unknown): string | undefined {
  const errors = (failure as { errors?: Array<{ longMessage?: string }> } | null)?.errors;
  return errors?.[0]?.longMessage || undefined;
}

/** What the red box says of a failed step: a failure that is no answer of the service means
 *  that it could not be reached. */
function failureText(step: Step, failure: unknown): string {
  if (failure instanceof Unreachable || !isClerkAPIResponseError(failure)) return UNREACHABLE;
  return longMessage(failure) ?? FAILURES[step][1];
}

/** `work`, or a failure once the limit has passed without its answer (a late failure of
 *  `work` then goes unheard). */
function withinLimit<T>(work: Promise<T>): Promise<T> {
  work.catch(() => undefined);
  let timer: ReturnType<typeof setTimeout> | undefined;
  const limit = new Promise<never>((_, reject) => {
    timer = setTimeout(() => reject(new Unreachable("no answer in time")), SIGN_IN_ANSWER_LIMIT_MS);
  });
  return Promise.race([work, limit]).finally(() => clearTimeout(timer));
}

type LoadedSdk = ReturnType<typeof useClerk>;

/** What the steps use of the SDK. */
interface SdkResources {
  signIn: LoadedSdk["client"]["signIn"];
  signUp: LoadedSdk["client"]["signUp"];
  setActive: LoadedSdk["setActive"];
}

/** `onSuccess` is called once a session has become active. */
export function SignInForm({ onSuccess }: { onSuccess: () => void }) {
  const { isLoaded: signInLoaded, signIn, setActive } = useSignIn();
  const { isLoaded: signUpLoaded, signUp } = useSignUp();
  const preparation = useSdkPreparation();
  const [step, setStep] = useState<Step>("signin");
  const [email, setEmail] = useState("");
  const [code, setCode] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const verifying = step === "verify_signin" || step === "verify_signup";

  // Opening the form tries again to prepare an SDK whose preparation failed.
  useEffect(() => {
    if (preparation.failed()) void preparation.prepare();
  }, [preparation]);

  /** The SDK's resources: at once when it has loaded, else once it is prepared. */
  async function resources(): Promise<SdkResources> {
    const loaded = step === "signin" || step === "verify_signin" ? signInLoaded : signUpLoaded;
    if (loaded) return { signIn: signIn!, signUp: signUp!, setActive: setActive! };
    const sdk = (await preparation.prepare()) as LoadedSdk | null;
    if (!sdk?.client) throw new Unreachable("the SDK could not be prepared");
    return { signIn: sdk.client.signIn, signUp: sdk.client.signUp, setActive: sdk.setActive };
  }

  async function runStep({ signIn, signUp, setActive }: SdkResources) {
    const activate = async (sessionId: string | null) => {
      await setActive({ session: sessionId });
      onSuccess();
    };
    switch (step) {
      case "signin": {
        const attempt = await signIn.create({ identifier: email });
        const factor = attempt.supportedFirstFactors?.find((f) => f.strategy === "email_code");
        if (!factor || factor.strategy !== "email_code") {
          setError(NO_EMAIL_CODE);
          return;
        }
        await attempt.prepareFirstFactor({ strategy: "email_code", emailAddressId: factor.emailAddressId });
        setStep("verify_signin");
        return;
      }
      case "signup":
        await signUp.create({ emailAddress: email });
        await signUp.prepareEmailAddressVerification({ strategy: "email_code" });
        setStep("verify_signup");
        return;
      case "verify_signup": {
        const result = await signUp.attemptEmailAddressVerification({ code });
        if (result.status === "complete") await activate(result.createdSessionId);
        else setError(VERIFICATION_FAILED);
        return;
      }
      case "verify_signin": {
        const result = await signIn.attemptFirstFactor({ strategy: "email_code", code });
        if (result.status === "complete") await activate(result.createdSessionId);
        else setError(VERIFICATION_FAILED);
        return;
      }
    }
  }

  // Busy from the press on, also while the SDK is still being prepared.
  async function submit(event: FormEvent) {
    event.preventDefault();
    if (busy) return;
    setBusy(true);
    setError(null);
    try {
      await withinLimit(resources().then(runStep));
    } catch (failure) {
      console.error(FAILURES[step][0], failure);
      setError(failureText(step, failure));
    } finally {
      setBusy(false);
    }
  }

  function switchTo(next: Step) {
    setStep(next);
    setError(null);
  }

  return (
    <div className="sign-in">
      <div className="sign-in-heading">
        <h3>{HEADINGS[step]}</h3>
        <p>
          {step === "signin" && "Sign in using a secure code sent to your email"}
          {step === "signup" && "Join Tarvix with your email address"}
          {verifying && `We've sent a code to ${email}`}
        </p>
      </div>
      <form className="drawer-form" onSubmit={(e) => void submit(e)}>
        {verifying ? (
          <Field label="Verification Code">
            <input
              className="code-field"
              type="text"
              required
              placeholder="123456"
              autoComplete="one-time-code"
              value={code}
              onChange={(e) => setCode(e.target.value)}
            />
          </Field>
        ) : (
          <Field label="Email Address">
            <input
              type="email"
              required
              placeholder="you@example.com"
              autoComplete="email"
              value={email}
              onChange={(e) => setEmail(e.target.value)}
            />
          </Field>
        )}
        {error && <NoticeBox tone="error">{error}</NoticeBox>}
        <button type="submit" className="primary-button wide" disabled={busy}>
          {busy ? (
            <>
              <Icon name="spinner" size={14} className="animate-spin" />
              Processing...
            </>
          ) : (
            SUBMIT_LABELS[step]
          )}
        </button>
      </form>
      <div className="sign-in-switch">
        {verifying ? (
          <button
            type="button"
            className="text-button"
            onClick={() => setStep(step === "verify_signup" ? "signup" : "signin")}
          >
            Back
          </button>
        ) : step === "signin" ? (
          <>
            {"Don't have an account? "}
            <button type="button" className="text-button accent" onClick={() => switchTo("signup")}>
              Sign up
            </button>
          </>
        ) : (
          <>
            {"Already have an account? "}
            <button type="button" className="text-button accent" onClick={() => switchTo("signin")}>
              Sign in
            </button>
          </>
        )}
      </div>
    </div>
  );
}
