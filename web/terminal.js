// The page's terminal. It is made once its library has run, at the size
// measured for the play area, with the console's cell widths; what the run
// writes before it exists waits, and is its first text. It joins the page
// once that first screen is written, so that its first drawing is the whole
// screen, and takes the focus once that screen is drawn: a focused text field
// makes the browser look the page over for its form filling, which would hold
// that screen up.
import {codePage932Widths} from './cell_width.js';
import {kColumns} from './columns.js';
import {keepFitted} from './layout.js';

export const kFontFamily = '"Noto Sans Mono CJK JP", "IPAGothic", "MS Gothic", "Osaka-Mono", monospace';
const kReverseWraparound = '\x1b[?45h';  // Backspace moves back over a wrapped row's start

let terminal = null;  // made once the terminal library has run
let unwritten = '';   // what is written to it until it exists

export const currentTerminal = () => terminal;
// The terminal once it is on the page, or null.
export const placedTerminal = () => (terminal?.element ? terminal : null);

export function show(text) {
  if (terminal) terminal.write(text);
  else unwritten += text;
}

// The column of the cursor.
export const cursorColumn = () => terminal.buffer.active.cursorX;

export function focusTerminal() {
  terminal?.focus();
}

// Clears the terminal for a new run.
export function resetTerminal() {
  terminal?.reset();
  show(kReverseWraparound);
}

// Makes the terminal from the library's `Terminal`, at `size` (its font size
// and rows), and writes to it what has been written so far.
export function makeTerminal(Terminal, size) {
  terminal = new Terminal({
    cols: kColumns,
    ...size,
    scrollback: 2000,
    cursorBlink: true,
    allowProposedApi: true,  // for the width rule
    fontFamily: kFontFamily,
  });
  terminal.unicode.register(codePage932Widths);
  terminal.unicode.activeVersion = codePage932Widths.version;
  terminal.write(unwritten);
  unwritten = '';
}

// Puts the terminal on the page, in `host` of the play area `playArea`, once
// it has taken in all that was written to it, and hands it the keys: what is
// typed on it goes to `type`, each key event that `passKey` lets through.
// Settles once the first screen is drawn and the terminal has the focus.
export function showTerminal({host, playArea, type, passKey}) {
  return new Promise((drawnAndFocused) => {
    terminal.write('', () => {
      terminal.open(host);
      keepFitted(terminal, host, playArea);
      terminal.onData(type);
      terminal.attachCustomKeyEventHandler(passKey);
      const drawn = terminal.onRender(() => {
        drawn.dispose();
        setTimeout(() => {
          terminal.focus();
          drawnAndFocused();
        });
      });
    });
  });
}
