// The page that plays the game: a terminal, one run of the compiled game at a
// time, the end of each run told in words with a new game offered, the stored
// high-score page, and every failure said on the page itself.
//
// The first run starts while the terminal library loads: the game is compiled
// and the stored files read meanwhile, and what the game writes before the
// terminal exists waits for it, so that the page shows at once with the first
// screen on its terminal.
//
// `?nopause` in the address leaves out the start-up pause (for measurements).
// `window.pakupaku` holds the terminal and the current run, for the browser
// tests and the developer tools.
import {codePage932Widths, learnCells} from './cell_width.js';
import {loadGame} from './game_loader.js';
import {firstSize, keepFitted, wireKeypad} from './layout.js';
import {LineDiscipline} from './line_discipline.js';
import {pageFileName} from './names.js';
import {showScorePage} from './score_page.js';
import {shownCharacterBytes} from './shown_characters.js';
import {SpokenLines} from './spoken_lines.js';
import {filesForRun, storeFiles} from './storage.js';

const kInterrupted = 130;  // the status a shell reports for a run ended by Ctrl+C
const kColourError = '\x1b[1;31m';
const kColourPlain = '\x1b[0m';
const kReverseWraparound = '\x1b[?45h';  // Backspace moves back over a wrapped row's start
const kColumns = 80;

// The game is fetched and compiled once, and each run instantiates it afresh.
// The page's slow starts begin at once, before the page's elements may be
// parsed: the game's compiling, the reading of the stored files (storage.js),
// the game's script, and, once the game is being compiled (it would wait
// behind it), the terminal library, whose module the browser prepares and
// then runs on the page's thread. The width rule learns the game's own
// characters.
const game = loadGame();
const gameScript = runScript('pakupaku.js');
learnCells(shownCharacterBytes);
await game.begun;
const terminalLibrary = import('@xterm/xterm');
terminalLibrary.catch(() => {});  // said once the page is parsed
if (document.readyState === 'loading') {
  await new Promise((parsed) => document.addEventListener('DOMContentLoaded', parsed, {once: true}));
}

const byId = (id) => document.getElementById(id);
const statusLine = byId('status');
const newGameButton = byId('new-game');
const scorePageButton = byId('score-page-button');
// Puts the content of the template `id` on the page in the template's place,
// the first time only. Parts of the page that would hold the first screen up
// wait in templates.
export function placeTemplate(id) {
  const template = document.getElementById(id);
  if (template) template.replaceWith(template.content);
}
// The frame of the stored high-score page, made when it is first needed: a
// frame costs the page's start a document of its own.
function scorePageFrame() {
  placeTemplate('score-page-template');
  return byId('score-page');
}
const skipPause = new URLSearchParams(location.search).has('nopause');
let terminal = null;  // made once the terminal library has run

// Settles once the terminal has drawn the first screen, or once it cannot.
let firstScreenDone;
export const firstScreen = new Promise((done) => {
  firstScreenDone = done;
});
// How to play joins the page then (index.html).
firstScreen.then(() => placeTemplate('how-to-play-template'));

// --- Telling the player -------------------------------------------------------

// Shows `words` in the notice, with a button that does `action` (its label,
// its deed), and leaves the focus on the terminal.
function tell(words, action = null) {
  const notice = byId('notice');
  byId('notice-words').textContent = words;
  const button = byId('notice-action');
  button.hidden = action === null;
  if (action !== null) {
    button.textContent = action.label;
    button.onclick = () => {
      notice.hidden = true;
      action.deed();
      terminal?.focus();
    };
  }
  notice.hidden = false;
}

const kReload = {label: 'Try again', deed: () => location.reload()};

// Runs a classic script of the site, after those asked for before it; a
// promise that it has run, which fails when it could not be loaded.
function runScript(source) {
  return new Promise((ran, failed) => {
    const script = document.createElement('script');
    script.src = source;
    script.async = false;
    script.onload = () => ran();
    script.onerror = () => failed(new Error(`${source} could not be loaded`));
    document.head.append(script);
  });
}

// --- Runs ---------------------------------------------------------------------

const spoken = new SpokenLines(byId('spoken'));
let run = null;  // the run on the terminal, ended or not
window.pakupaku = {get terminal() { return terminal; }, get run() { return run; }};

// The terminal, or what is written to it until it exists.
let unwritten = '';
function show(text) {
  if (terminal) terminal.write(text);
  else unwritten += text;
}

function describeEnd(status) {
  if (status === 0) return 'The game has ended (exit status 0).';
  if (status === kInterrupted) return `The game was interrupted with Ctrl+C (exit status ${status}).`;
  return `The game stopped with a run-time error (exit status ${status}).`;
}

// The focus stays on the terminal: a key held across the end does not reach
// the "New game" button.
function endRun(thisRun, status, words = describeEnd(status)) {
  thisRun.waits();
  if (thisRun.status !== null) return;
  thisRun.status = status;
  statusLine.textContent = words;
  statusLine.dataset.status = String(status);
  newGameButton.hidden = false;
}

const never = () => new Promise(() => {});

function startGame() {
  const output = new TextDecoder('shift_jis');
  const error = new TextDecoder('shift_jis');
  const thisRun = {status: null, module: null, freshKey: false};
  // Settles once the run waits for the player or the clock, or has ended.
  thisRun.waiting = new Promise((waits) => {
    thisRun.waits = waits;
  });
  thisRun.lines = new LineDiscipline({
    echo: show,
    column: () => terminal.buffer.active.cursorX,
    columns: kColumns,
  });
  run = thisRun;
  statusLine.textContent = '';
  delete statusLine.dataset.status;
  newGameButton.hidden = true;
  byId('notice').hidden = true;
  terminal?.reset();
  show(kReverseWraparound);
  spoken.clear();
  terminal?.focus();
  if (typeof createPakupaku !== 'function') {
    tell('The game\'s script (pakupaku.js) could not be loaded.', kReload);
    thisRun.waits();
    return;
  }

  const aborted = (what) => {
    endRun(thisRun, 1, 'The game aborted.');
    tell(`The game aborted (${what}). Its screen is as it was left; a new game starts afresh.`,
         {label: 'New game', deed: startGame});
  };
  thisRun.aborted = aborted;

  // What the game's platform calls; nothing of an ended run reaches the
  // screen, and its waits never settle.
  const page = {
    read(capacity) {
      thisRun.waits();
      spoken.flush();
      if (thisRun.status !== null) return never();
      return thisRun.lines.read(capacity).catch((failure) => {
        aborted(failure.message);
        return never();
      });
    },
    write(stream, bytes) {
      if (thisRun.status !== null) return;
      const text = (stream === 2 ? error : output).decode(bytes, {stream: true});
      show(stream === 2 ? kColourError + text + kColourPlain : text);
      spoken.write(text);
    },
    pause(milliseconds) {
      // Left out, the pause neither waits for the next task nor counts as a
      // wait: the banner and the first status screen reach the terminal
      // together, in its first drawing.
      if (skipPause) return Promise.resolve();
      thisRun.waits();
      return new Promise((settle) => {
        setTimeout(() => thisRun.status === null && settle(), milliseconds);
      });
    },
    ended(status) {
      endRun(thisRun, status);
    },
    load() {
      return filesForRun().catch(() => {
        tell('The browser\'s storage for this page could not be opened, so the best score is not ' +
             'known and no new score will be kept. A private window or a setting that blocks site ' +
             'data can cause this.', kReload);
        return null;
      });
    },
    store(files, removed) {
      return storeFiles(files, removed).then(() => true, () => {
        tell('The browser\'s storage refused to keep the score: it may be full, or blocked for this site.');
        return false;
      });
    },
  };
  thisRun.module = {
    page,
    onAbort: aborted,
    instantiateWasm(imports, receive) {
      game.compiled.then((compiled) => WebAssembly.instantiate(compiled, imports))
          .then(receive, (failure) => {
            thisRun.waits();
            // A compiled game that does not fit the game's script is from
            // another build.
            tell(failure.name === 'LoadFailure' ? failure.message :
                     `The game's script (pakupaku.js) comes from another build than the game (${failure.message}).`,
                 kReload);
          });
      return {};
    },
  };
  createPakupaku(thisRun.module);
}

// Types into the current run as the keyboard does.
function type(data) {
  if (run === null || run.status !== null) return;
  if (run.lines.feed(data)) endRun(run, kInterrupted);
}
// A run ends by unwinding the game with an exception that nobody needs to
// see; any other exception of a run aborts it.
window.addEventListener('unhandledrejection', (event) => {
  if (event.reason && event.reason.name === 'ExitStatus') {
    event.preventDefault();
  } else if (run !== null && run.status === null) {
    run.aborted(String(event.reason && event.reason.message || event.reason));
  }
});
window.addEventListener('error', (event) => {
  if (event.error && event.error.name === 'ExitStatus') {
    event.preventDefault();
  } else if (run !== null && run.status === null) {
    run.aborted(event.message);
  }
});

// Whether the key event `event` goes on to the terminal.
function passKey(event) {
  if (event.type !== 'keydown') return true;
  const playing = run !== null && run.status === null;
  // Ctrl+C with text selected copies it (the terminal answers the copy).
  if (event.ctrlKey && !event.altKey && !event.metaKey && event.key.toLowerCase() === 'c' &&
      terminal.hasSelection()) {
    document.execCommand('copy');
    event.preventDefault();
    return false;
  }
  // A key held since before this run began does not type into it.
  if (playing && event.repeat && !run.freshKey) {
    event.preventDefault();
    return false;
  }
  if (playing && !event.repeat) run.freshKey = true;
  // Shift+Tab always, and Tab between games, leave the terminal for the
  // page's buttons; in a game, Tab types a tab.
  if (event.key === 'Tab') return playing && !event.shiftKey;
  return true;
}

newGameButton.addEventListener('click', () => startGame());

scorePageButton.addEventListener('click', () => {
  let bytes = null;
  try {
    bytes = run.module.FS.readFile(pageFileName);
  } catch {
    scorePageFrame().hidden = true;
    statusLine.textContent = 'No high-score page has been saved yet.';
  }
  if (bytes !== null) showScorePage(scorePageFrame(), bytes);
  terminal?.focus();
});

// --- The start ------------------------------------------------------------------

const kFontFamily = '"Noto Sans Mono CJK JP", "IPAGothic", "MS Gothic", "Osaka-Mono", monospace';

// Makes the terminal, at `size` (its font size and rows), and writes to it what
// the first run has written so far; the run then writes to it directly.
function makeTerminal(Terminal, size) {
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

// Puts the terminal on the page and hands it the keys. It takes the focus
// once its first screen is drawn: a focused text field makes the browser look
// the page over for its form filling, which would hold that screen up.
function showTerminal() {
  terminal.open(byId('terminal'));
  keepFitted(terminal, byId('terminal'), byId('play'));
  terminal.onData(type);
  terminal.attachCustomKeyEventHandler(passKey);
  wireKeypad(byId('keypad'), terminal, type);
  const drawn = terminal.onRender(() => {
    drawn.dispose();
    setTimeout(() => {
      terminal.focus();
      firstScreenDone();
    });
  });
}

// The first run starts as soon as the game's script has run, and the
// terminal's size is measured while the game compiles. The terminal is made
// as soon as its library has run, and joins the page once the run has
// written its first screen and waits (or after a moment at most) and the
// terminal has taken that text in, so that its first drawing is the whole
// screen.
const kLongestWaitForTheRun = 300;  // milliseconds
await gameScript.catch(() => {});  // the run says that it is missing
startGame();
const size = firstSize(byId('play'), kFontFamily);
// Without the terminal the page says so and goes no further; the failure is
// not thrown on, where it would read as the run's own abort.
const library = await terminalLibrary.catch(() => null);
if (library) {
  makeTerminal(library.Terminal, size);
  await Promise.race([run.waiting, new Promise((later) => setTimeout(later, kLongestWaitForTheRun))]);
  terminal.write('', showTerminal);
} else {
  tell('The terminal (xterm.js) could not be loaded.', kReload);
  firstScreenDone();
}
