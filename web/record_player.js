// The input of a watched game: a record's lines handed to the game one a
// read, at a player's pace or as the watcher's controls ask. It imports
// nothing from the page, so node's test runner tests it alone.

// The pause before a line is typed, and for each of its characters, at 1×.
const kPausePerLine = 900;  // milliseconds
const kPausePerCharacter = 120;
export const kSpeeds = [1, 2, 4, 8];

// Why a record cannot be watched, in words the page shows.
export class WatchFailure extends Error {
  name = 'WatchFailure';
}

// The bytes a game read, from the base64 of a whole record: its header line
// (the mark, the version and the kind of input), which starts with
// `recordMark`, then the input.
export function inputOfRecord(base64, recordMark) {
  let text;
  try {
    text = atob(base64);
  } catch {
    throw new WatchFailure('The ranking sent a record that is not base64.');
  }
  const bytes = Uint8Array.from(text, (character) => character.charCodeAt(0));
  const end = bytes.indexOf(0x0a);
  const header = new TextDecoder().decode(bytes.subarray(0, end < 0 ? 0 : end));
  if (end < 0 || !header.startsWith(recordMark)) {
    throw new WatchFailure('The ranking sent something that is not a record of the game.');
  }
  return bytes.subarray(end + 1);
}

// The record's input as the lines the game read, each with its line end (a
// last line may have none).
export function linesOf(input) {
  const lines = [];
  let start = 0;
  while (start < input.length) {
    const end = input.indexOf(0x0a, start);
    const stop = end < 0 ? input.length : end + 1;
    lines.push(input.slice(start, stop));
    start = stop;
  }
  return lines;
}

// The input of a watched run: it hands the game the record's lines, one a
// read, as the controls allow. `echo(text)` shows a line as it is typed;
// `changed()` is called whenever what the controls show changes.
export class RecordPlayer {
  // `weekMark` is the text the game's status screen opens each week with.
  constructor(lines, {echo, weekMark, changed = () => {}}) {
    this.lines = lines;
    this.next = 0;           // the next line to hand over
    this.rest = null;        // what a read too short for a line left of it
    this.mode = 'paused';    // 'playing', 'paused', 'week' (up to the next week) or 'end'
    this.speed = kSpeeds[0];
    this.waiting = null;     // the game's read waiting: {capacity, settle}
    this.reads = 0;          // reads asked for so far
    this.timer = null;
    this.weekShown = false;  // a status screen was shown since the week began
    this.weekMark = weekMark;
    this.shownTail = '';
    this.echo = echo;
    this.changed = changed;
    this.decoder = new TextDecoder('shift_jis');
  }

  get finished() {
    return this.next >= this.lines.length && this.rest === null;
  }

  // What the game wrote: a status screen ends a week's step.
  shown(text) {
    const seen = this.shownTail + text;
    if (seen.includes(this.weekMark)) this.weekShown = true;
    this.shownTail = seen.slice(-this.weekMark.length);
  }

  // The game's read of at most `capacity` bytes: a promise of the next line,
  // or of nothing at the record's end, which ends the game's input.
  read(capacity) {
    this.reads += 1;
    return new Promise((settle) => {
      this.waiting = {capacity, settle};
      this.pump();
    });
  }

  play() {
    this.setMode('playing');
  }

  pause() {
    this.setMode('paused');
  }

  // Plays on until the game shows its next week's status screen.
  week() {
    this.weekShown = false;
    this.setMode('week');
  }

  toEnd() {
    this.setMode('end');
  }

  setSpeed(speed) {
    this.speed = speed;
    if (this.mode === 'playing') this.setMode('playing');  // the pause under way at the new speed
  }

  setMode(mode) {
    clearTimeout(this.timer);
    this.timer = null;
    this.mode = mode;
    this.changed();
    this.pump();
  }

  // Hands the waiting read its line when the mode allows: at once going to
  // the end or a week on, after a typist's pause when playing.
  pump() {
    if (this.waiting === null || this.timer !== null) return;
    if (this.mode === 'week' && this.weekShown) {
      this.mode = 'paused';
      this.changed();
    }
    if (this.mode === 'paused') return;
    if (this.mode === 'playing' && !this.finished) {
      const line = this.rest ?? this.lines[this.next];
      const pause = (kPausePerLine + kPausePerCharacter * line.length) / this.speed;
      this.timer = setTimeout(() => {
        this.timer = null;
        this.deliver();
      }, pause);
      return;
    }
    this.deliver();
  }

  deliver() {
    if (this.waiting === null) return;
    const {capacity, settle} = this.waiting;
    this.waiting = null;
    if (this.finished) {
      settle(new Uint8Array(0));
      this.changed();
      return;
    }
    const line = this.rest ?? this.lines[this.next++];
    const taken = line.subarray(0, capacity);
    this.rest = line.length > capacity ? line.subarray(capacity) : null;
    // Shown as the terminal showed it typed: its characters, then the line end.
    const text = this.decoder.decode(taken, {stream: true});
    this.echo(text.replace(/\r?\n$/, '\r\n').replace(/\r(?!\n)/g, ''));
    this.changed();
    settle(taken);
  }
}
