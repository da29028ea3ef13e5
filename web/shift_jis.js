// The game's code page (932, Shift-JIS) as the page needs it: the bytes of a
// character, or nothing when the code page has no such character. The table
// is the browser's own Shift-JIS decoder run backwards, made the first time a
// character beyond ASCII is asked for.

let table = null;  // code point -> its bytes, packed: lead * 256 + trail, or the single byte

function makeTable() {
  // Every candidate, a line each, decoded at once: a line that decodes to one
  // character other than U+FFFD is that character's bytes. Of two candidates
  // for one character, the first is kept.
  const candidates = [];
  for (let single = 0xa1; single <= 0xdf; single++) candidates.push(single);  // half-width katakana
  for (let lead = 0x81; lead <= 0xfc; lead++) {
    if (lead > 0x9f && lead < 0xe0) continue;
    for (let trail = 0x40; trail <= 0xfc; trail++) {
      if (trail !== 0x7f) candidates.push(lead * 256 + trail);
    }
  }
  const bytes = new Uint8Array(candidates.length * 3);
  let length = 0;
  for (const packed of candidates) {
    if (packed > 0xff) bytes[length++] = packed >> 8;
    bytes[length++] = packed & 0xff;
    bytes[length++] = 0x0a;
  }
  const lines = new TextDecoder('shift_jis').decode(bytes.subarray(0, length)).split('\n');
  const made = new Map();
  for (let index = 0; index < candidates.length; index++) {
    const decoded = lines[index];
    const code = decoded.codePointAt(0);
    if (decoded.length === 1 && code !== 0xfffd && !made.has(code)) made.set(code, candidates[index]);
  }
  return made;
}

// The Shift-JIS bytes of one character (a string of one code point), or null.
export function shiftJisBytes(character) {
  const code = character.codePointAt(0);
  if (code < 0x80) return [code];
  if (table === null) table = makeTable();
  const packed = table.get(code);
  if (packed === undefined) return null;
  return packed > 0xff ? [packed >> 8, packed & 0xff] : [packed];
}
