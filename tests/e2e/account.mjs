// Signing in as a person does: the sidebar's "Sign In", the e-mail, the code the
// authentication stand-in sent, and the drawer closing on the user's name.
import { fillField } from "./library.mjs";

/** Signs in the user of `email` through the sign-in drawer (opened here unless `opened`); `name` is shown after. */
export async function signIn(page, api, email, name, { opened = false } = {}) {
  if (!opened) await page.clickText("Sign In", "button");
  await fillField(page, "you@example.com", email);
  await page.clickText("Send Code", "button");
  await page.text(`We've sent a code to ${email}`, "p");
  await fillField(page, "123456", api.codeFor(email));
  await page.clickText("Verify Identity", "button");
  await page.gone(".drawer-panel");
  await page.text(name, "span");
}
