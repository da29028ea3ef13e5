// The game's code page (932, Shift-JIS) as the page needs it: the bytes of a
// character, or nothing when the code page has no such character. The table
// is the browser's own Shift-JIS decoder run backwards, made the first time a
// character beyond ASCII is asked for.

let table = null;  // code point -> its bytes

function makeTable() {
  const made = new Map();
  const decoder = new TextDecoder('shift_jis');
  const add = (bytes) => {
    const decoded = decoder.decode(Uint8Array.from(bytes));
    const code = decoded.codePointAt(0);
    // A byte pair the decoder does not know decodes to U+FFFD or to two
    // characters; of two pairs for one character, the first is kept.
    if (decoded.length === 1 && code !== 0xfffd && !made.has(code)) made.set(code, bytes);
  };
  for (let single = 0xa1; single <= 0xdf; single++) add([single]);  // half-width katakana
  for (let lead = 0x81; lead <= 0xfc; lead++) {
    if (lead > 0x9f && lead < 0xe0) continue;
    for (let trail = 0x40; trail <= 0xfc; trail++) {
      if (trail !== 0x7f) add([lead, trail]);
    }
  }
  return made;
}

// The Shift-JIS bytes of one character (a string of one code point), or null.
export function shiftJisBytes(character) {
  const code = character.codePointAt(0);
  if (code < 0x80) return [code];
  if (table === null) table = makeTable();
  return table.get(code) || null;
}
