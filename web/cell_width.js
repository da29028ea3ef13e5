// How many terminal cells a character takes, as on a console of the game's
// code page: a character that Shift-JIS encodes takes as many cells as it has
// bytes, so that the game's layouts, which count bytes, line up. Any other
// character keeps the usual width: two for the wide East Asian ranges, none
// for controls and combining marks, one otherwise.
import {shiftJisBytes} from './shift_jis.js';

// The wide ranges of the usual rule, first and last code point.
const kWide = [
  [0x1100, 0x115f], [0x2329, 0x232a], [0x2e80, 0x303e], [0x3040, 0xa4cf], [0xac00, 0xd7a3],
  [0xf900, 0xfaff], [0xfe10, 0xfe19], [0xfe30, 0xfe6f], [0xff00, 0xff60], [0xffe0, 0xffe6],
  [0x20000, 0x2fffd], [0x30000, 0x3fffd],
];
const kZeroWidth = /^[\p{Mn}\p{Me}\p{Cf}]$/u;

function usualCells(code) {
  if (kWide.some(([first, last]) => code >= first && code <= last)) return 2;
  return kZeroWidth.test(String.fromCodePoint(code)) ? 0 : 1;
}

const known = new Map();  // code point -> cells, for characters beyond ASCII

// Tells the rule the cells of characters it then knows without making the
// Shift-JIS table: `bytesOf` maps each character to its number of bytes.
// The page hands it the game's own characters, so that the table is made
// only for a character the player types that is not among them.
export function learnCells(bytesOf) {
  for (const [character, bytes] of Object.entries(bytesOf)) known.set(character.codePointAt(0), bytes);
}

export function cellsOf(code) {
  if (code < 0x20 || (code >= 0x7f && code < 0xa0)) return 0;
  if (code < 0x7f) return 1;
  let cells = known.get(code);
  if (cells === undefined) {
    const bytes = shiftJisBytes(String.fromCodePoint(code));
    cells = bytes ? bytes.length : usualCells(code);
    known.set(code, cells);
  }
  return cells;
}

// The rule as the terminal library takes it (terminal.unicode.register, then
// activeVersion = codePage932Widths.version). A character of no width joins
// the one before it, as in the library's own rule.
export const codePage932Widths = {
  version: 'cp932',
  wcwidth: cellsOf,
  charProperties(code, preceding) {
    let width = cellsOf(code);
    let joins = width === 0 && preceding !== 0;
    if (joins) {
      const precedingWidth = (preceding >> 1) & 3;
      if (precedingWidth === 0) joins = false;
      else width = Math.max(width, precedingWidth);
    }
    return (width << 1) | (joins ? 1 : 0);
  },
};
