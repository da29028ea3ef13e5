'use strict';
// The terminal's line discipline, as a console keeps it: typed characters are
// echoed and collected until Enter, Backspace takes back the last character,
// and the game reads whole lines as the Shift-JIS bytes of its code page,
// each ended by CR LF. Ctrl+D on an empty line ends the input; Ctrl+C
// interrupts the run.

// The Shift-JIS bytes of every character the browser's decoder knows, made at
// the first character beyond ASCII that is typed.
let shiftJisBytes = null;
function shiftJisOf(character) {
  if (shiftJisBytes === null) {
    shiftJisBytes = new Map();
    const decoder = new TextDecoder('shift_jis');
    for (let single = 0xa1; single <= 0xdf; single++) {
      shiftJisBytes.set(decoder.decode(new Uint8Array([single])), [single]);
    }
    for (let lead = 0x81; lead <= 0xfc; lead++) {
      if (lead > 0x9f && lead < 0xe0) continue;
      for (let trail = 0x40; trail <= 0xfc; trail++) {
        if (trail === 0x7f) continue;
        const decoded = decoder.decode(new Uint8Array([lead, trail]));
        if (decoded.length === 1 && decoded !== '\ufffd' && !shiftJisBytes.has(decoded)) {
          shiftJisBytes.set(decoded, [lead, trail]);
        }
      }
    }
  }
  return shiftJisBytes.get(character) || [0x3f];  // "?" for what Shift-JIS lacks
}

function bytesOf(character) {
  const code = character.codePointAt(0);
  return code < 0x80 ? [code] : shiftJisOf(character);
}

class LineDiscipline {
  // `echo` shows text on the terminal.
  constructor(echo) {
    this.echo = echo;
    this.typed = [];    // the line being typed: the bytes of each character
    this.lines = [];    // lines ended but not read yet (Uint8Array); an empty one ends the input
    this.waiting = null;  // the read waiting for a line: {capacity, settle}
    this.reads = 0;  // reads asked for so far, so that a watcher sees each new one
  }

  // Takes what the terminal sends for keys and pastes. Returns true when the
  // player typed Ctrl+C.
  feed(data) {
    if (data.startsWith('\x1b')) return false;  // cursor and function keys
    for (const character of data) {
      if (character === '\r' || character === '\n') {
        this.echo('\r\n');
        const bytes = this.typed.flat();
        this.typed = [];
        this.deliver(Uint8Array.from([...bytes, 13, 10]));
      } else if (character === '\x7f' || character === '\b') {
        const taken = this.typed.pop();
        if (taken) {
          const width = taken.length;
          this.echo('\b'.repeat(width) + '\x1b[K');  // back, and erase to the line's end
        }
      } else if (character === '\x03') {
        this.echo('^C\r\n');
        return true;
      } else if (character === '\x04') {
        if (this.typed.length === 0) this.deliver(new Uint8Array(0));
      } else if (character >= ' ') {
        this.typed.push(bytesOf(character));
        this.echo(character);
      }
    }
    return false;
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
