// One run of the compiled game on the page's terminal: its line discipline,
// its output decoded from the game's code page, and its end; and what a
// ranking asks of it: the bytes the game read, and whether it was cleared.
// It holds the page's side of the game's web platform
// (src/platform/web_platform.cc), which calls these members of `Module.page`:
//   directory              the directory of the file system in memory that
//                          holds the stored files, the game's working one;
//   read(capacity)         a promise of at most `capacity` bytes of the typed
//                          lines (a Uint8Array), empty at the end of input;
//   write(stream, bytes)   shows bytes of standard output (1) or error (2);
//   pause(milliseconds)    a promise that settles after the pause;
//   ended(status)          the run has ended with that exit status;
//   load()                 a promise of the stored files, each {name, mode,
//                          timestamp (milliseconds), contents (bytes)}, or of
//                          null when the storage cannot be read;
//   store(files, removed)  a promise that the storage holds `files` (as load
//                          gives them) and no longer the files named in
//                          `removed`: true once it holds all of it in one
//                          transaction, false when it refused.
// The promises of a run that has ended never settle.
import {kColumns} from './columns.js';
import {LineDiscipline} from './line_discipline.js';
import {passwordLabel} from './names.js';
import {filesForRun, savedDirectory, storeFiles} from './storage.js';
import {cursorColumn, show} from './terminal.js';

export const kInterrupted = 130;  // the status a shell reports for a run ended by Ctrl+C
const kColourError = '\x1b[1;31m';
const kColourPlain = '\x1b[0m';

const never = () => new Promise(() => {});

export class Run {
  // A run of `compiled` (a promise of the compiled game, game_loader.js),
  // its text also given to `spoken` (spoken_lines.js), the start-up pause
  // left out with `skipPause`. `events` are the page's part:
  //   ended(status)       the run has ended with that status;
  //   aborted(what)       the game aborted, for the reason `what`;
  //   unusable(failure)   the game could not be made from `compiled`;
  //   unreadable()        the stored files could not be read;
  //   refused()           the storage refused a save.
  // A watched run takes its lines from `input` (an object with the line
  // discipline's `read(capacity)`, watch.js) rather than the keyboard, and
  // with `keep` false it starts with no stored files and stores nothing: the
  // player's own best score is neither read nor touched.
  constructor({compiled, spoken, skipPause, events, input = null, keep = true}) {
    this.status = null;     // the exit status, once the run has ended
    this.freshKey = false;  // a key was pressed down during the run
    this.delivered = [];    // the bytes the game has read, one Uint8Array a read
    this.cleared = false;   // the game has shown a score and its password
    this.shownTail = '';    // the end of what the game has written, to find the password in
    // Settles once the run waits for the player or the clock, or has ended.
    this.waiting = new Promise((waits) => {
      this.waits = waits;
    });
    this.watched = input !== null;
    this.lines = input ?? new LineDiscipline({echo: show, column: cursorColumn, columns: kColumns});
    this.keep = keep;
    this.events = events;
    this.module = {
      page: this.platformSide(spoken, skipPause),
      onAbort: (what) => this.abort(what),
      instantiateWasm: (imports, receive) => {
        compiled.then((module) => WebAssembly.instantiate(module, imports)).then(receive, (failure) => {
          this.waits();
          events.unusable(failure);
        });
        return {};
      },
    };
  }

  // Starts the game with `createPakupaku`, the factory of the game's script.
  start(createPakupaku) {
    createPakupaku(this.module);
  }

  // Ends the run with `status`, the first time only.
  end(status) {
    this.waits();
    if (this.status !== null) return;
    this.status = status;
    this.events.ended(status);
  }

  abort(what) {
    if (this.status !== null) return;
    this.end(1);
    this.events.aborted(what);
  }

  // Every byte the game has read from the terminal, in order.
  readBytes() {
    const bytes = new Uint8Array(this.delivered.reduce((sum, piece) => sum + piece.length, 0));
    let at = 0;
    for (const piece of this.delivered) {
      bytes.set(piece, at);
      at += piece.length;
    }
    return bytes;
  }

  // Notes the game's password line: only a cleared game shows one.
  watchForClearing(text) {
    const shown = this.shownTail + text;
    this.cleared ||= shown.includes(passwordLabel);
    this.shownTail = shown.slice(-passwordLabel.length);
  }

  // Types `data` into the run as the keyboard does.
  type(data) {
    if (this.status !== null || this.watched) return;
    if (this.lines.feed(data)) this.end(kInterrupted);
  }

  // What the game's platform calls; nothing of an ended run reaches the
  // screen, and its waits never settle.
  platformSide(spoken, skipPause) {
    const output = new TextDecoder('shift_jis');
    const error = new TextDecoder('shift_jis');
    return {
      directory: savedDirectory,
      read: (capacity) => {
        this.waits();
        spoken.flush();
        if (this.status !== null) return never();
        return this.lines.read(capacity).then((bytes) => {
          this.delivered.push(bytes.slice(0, capacity));
          return bytes;
        }, (failure) => {
          this.abort(failure.message);
          return never();
        });
      },
      write: (stream, bytes) => {
        if (this.status !== null) return;
        const text = (stream === 2 ? error : output).decode(bytes, {stream: true});
        if (stream === 1) {
          this.watchForClearing(text);
          this.lines.shown?.(text);
        }
        show(stream === 2 ? kColourError + text + kColourPlain : text);
        spoken.write(text);
      },
      pause: (milliseconds) => {
        // Left out, the pause neither waits for the next task nor counts as a
        // wait: the banner and the first status screen reach the terminal
        // together, in its first drawing.
        if (skipPause) return Promise.resolve();
        this.waits();
        return new Promise((settle) => {
          setTimeout(() => this.status === null && settle(), milliseconds);
        });
      },
      ended: (status) => this.end(status),
      load: () => (this.keep ? filesForRun() : Promise.resolve([])).catch(() => {
        this.events.unreadable();
        return null;
      }),
      store: (files, removed) => (this.keep ? storeFiles(files, removed) : Promise.resolve()).then(() => true, () => {
        this.events.refused();
        return false;
      }),
    };
  }
}
