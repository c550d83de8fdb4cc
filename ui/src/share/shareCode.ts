// Room codes for live sharing.

/** Upper-case letters without I and O, digits without 0 and 1: 32 symbols. */
export const SHARE_CODE_ALPHABET = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
export const SHARE_CODE_LENGTH = 20;

/** A code of `length` symbols, each equally likely, from the cryptographic random source. */
export function generateShareCode(length: number = SHARE_CODE_LENGTH): string {
  const bytes = crypto.getRandomValues(new Uint8Array(length));
  let code = "";
  for (const byte of bytes) code += SHARE_CODE_ALPHABET[byte % SHARE_CODE_ALPHABET.length];
  return code;
}
