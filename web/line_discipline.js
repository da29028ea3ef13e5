// The terminal's line discipline, as a console keeps it: typed characters are
// echoed and collected until Enter, Backspace takes back the last character,
// and the game reads whole lines as the Shift-JIS bytes of its code page,
// each ended by CR LF. A character the code page lacks reaches the game as
// "?". Tab stays in the line, moving the cursor to the next tab stop;
// Ctrl+Z stays in it as byte 0x1A, shown "^Z", and the game reads a line
// holding it as the end of the input. Ctrl+D on an empty line ends the input;
// Ctrl+C interrupts the run; other control characters are ignored.
//
// Each character takes the cells the width rule gives it, and Backspace takes
// back exactly those cells. The terminal is expected to move back over a
// wrapped line's start (reverse wraparound).
import {cellsOf} from './cell_width.js';
import {kColumns} from './columns.js';
import {shiftJisBytes} from './shift_jis.js';

const kQuestionMark = 0x3f;
const kTab = 0x09;
const kCtrlZ = 0x1a;  // SUB, typed as Ctrl+Z
const kTabStop = 8;

// Blanks `cells` cells from the cursor on, leaving the cursor there and the
// row still joined to the one before when it wraps on from it.
const erase = (cells) => `\x1b[${cells}X`;

export class LineDiscipline {
  // `echo(text)` shows text on the terminal; `column()` says the column of
  // its cursor, asked when a line's first character is typed; `columns` is
  // the terminal's width.
  constructor({echo, column = () => 0, columns = kColumns}) {
    this.echo = echo;
    this.column = column;
    this.columns = columns;
    this.typed = [];      // the line being typed: {bytes, cells} for each character
    this.at = 0;          // the cursor's column, counted on from the line's first row
    this.atRowEnd = false;  // the last character drawn filled its row, and nothing was taken back since
    this.lines = [];      // lines ended but not read yet (Uint8Array); an empty one ends the input
    this.waiting = null;  // the read waiting for a line: {capacity, settle}
    this.reads = 0;       // reads asked for so far, so that a watcher sees each new one
  }

  // Takes what the terminal sends for keys and pastes. Returns true when the
  // player typed Ctrl+C.
  feed(data) {
    if (data.startsWith('\x1b')) return false;  // cursor and function keys
    for (const character of data) {
      if (character === '\r' || character === '\n') {
        this.echo('\r\n');
        const bytes = this.typed.flatMap((typed) => typed.bytes);
        this.typed = [];
        this.deliver(Uint8Array.from([...bytes, 13, 10]));
      } else if (character === '\x7f' || character === '\b') {
        this.takeBack();
      } else if (character === '\x03') {
        this.echo('^C\r\n');
        return true;
      } else if (character === '\x04') {
        if (this.typed.length === 0) this.deliver(new Uint8Array(0));
      } else if (character === '\t') {
        this.add([kTab], (at) => this.cellsToTabStop(at), '\t');
      } else if (character === '\x1a') {
        this.add([kCtrlZ], () => 2, '^Z');
      } else if (character >= ' ') {
        const code = character.codePointAt(0);
        this.add(shiftJisBytes(character) || [kQuestionMark], () => cellsOf(code), character);
      }
    }
    return false;
  }

  // Adds a character of `bytes`, shown as `shown`, which takes the cells
  // that `cellsAt` gives for the column it starts at.
  add(bytes, cellsAt, shown) {
    if (this.typed.length === 0) this.at = this.column();
    const cells = cellsAt(this.at % this.columns);
    this.typed.push({bytes, cells});
    this.at += cells;
    this.atRowEnd = cells > 0 && this.at % this.columns === 0;
    this.echo(shown);
  }

  // The terminal's tab stops are every eight columns; past the last one, a
  // tab goes to the right margin.
  cellsToTabStop(column) {
    const stop = Math.min((Math.floor(column / kTabStop) + 1) * kTabStop, this.columns - 1);
    return Math.max(stop - column, 0);
  }

  takeBack() {
    const taken = this.typed.pop();
    if (!taken || taken.cells === 0) return;
    if (this.atRowEnd) {
      // The cursor waits at the row's end: the character starts its cells
      // from the right margin.
      this.echo(`\x1b[${this.columns - taken.cells + 1}G${erase(taken.cells)}`);
    } else {
      this.echo('\b'.repeat(taken.cells) + erase(taken.cells));
    }
    this.at -= taken.cells;
    this.atRowEnd = false;
  }

  // A promise of the next bytes of the typed lines, at most `capacity` of
  // them, as one read of a terminal gives them: a line longer than that comes
  // in pieces. Empty at the end of the input.
  read(capacity) {
    this.reads++;
    return new Promise((settle) => {
      this.waiting = {capacity, settle};
      this.answer();
    });
  }

  deliver(line) {
    this.lines.push(line);
    this.answer();
  }

  answer() {
    if (this.waiting === null || this.lines.length === 0) return;
    const {capacity, settle} = this.waiting;
    this.waiting = null;
    const line = this.lines[0];
    if (line.length <= capacity) {
      this.lines.shift();
      settle(line);
    } else {
      this.lines[0] = line.subarray(capacity);
      settle(line.subarray(0, capacity));
    }
  }
}
