// The page that plays the game: a terminal, one run of the compiled game at a
// time, the end of each run told in words with a new game offered, the stored
// high-score page, and every failure said on the page itself.
//
// `?nopause` in the address leaves out the start-up pause (for measurements).
// `window.pakupaku` holds the terminal and the current run, for the browser
// tests and the developer tools.
import {cellsOf, codePage932Widths} from './cell_width.js';
import {loadGame} from './game_loader.js';
import {firstSize, keepFitted, wireKeypad} from './layout.js';
import {LineDiscipline} from './line_discipline.js';
import {pageFileName} from './names.js';
import {showScorePage} from './score_page.js';
import {SpokenLines} from './spoken_lines.js';

const kInterrupted = 130;  // the status a shell reports for a run ended by Ctrl+C
const kColourError = '\x1b[1;31m';
const kColourPlain = '\x1b[0m';
const kReverseWraparound = '\x1b[?45h';  // Backspace moves back over a wrapped row's start

// The game is fetched and compiled once, while the page sets itself up; each
// run instantiates it afresh. The width rule's table is made meanwhile too.
const compiledGame = loadGame();
cellsOf('◎'.codePointAt(0));

const byId = (id) => document.getElementById(id);
const statusLine = byId('status');
const newGameButton = byId('new-game');
const scorePageButton = byId('score-page-button');
const scorePageFrame = byId('score-page');
const skipPause = new URLSearchParams(location.search).has('nopause');

const kFontFamily = '"Noto Sans Mono CJK JP", "IPAGothic", "MS Gothic", "Osaka-Mono", monospace';
const terminal = new Terminal({
  cols: 80,
  ...firstSize(byId('play'), kFontFamily),
  scrollback: 2000,
  cursorBlink: true,
  allowProposedApi: true,  // for the width rule
  fontFamily: kFontFamily,
});
terminal.unicode.register(codePage932Widths);
terminal.unicode.activeVersion = codePage932Widths.version;
terminal.open(byId('terminal'));
keepFitted(terminal, byId('terminal'), byId('play'));
terminal.focus();

const spoken = new SpokenLines(byId('spoken'));
let run = null;  // the run on the terminal, ended or not
window.pakupaku = {terminal, get run() { return run; }};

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
      terminal.focus();
    };
  }
  notice.hidden = false;
}

const kReload = {label: 'Try again', deed: () => location.reload()};

function describeEnd(status) {
  if (status === 0) return 'The game has ended (exit status 0).';
  if (status === kInterrupted) return `The game was interrupted with Ctrl+C (exit status ${status}).`;
  return `The game stopped with a run-time error (exit status ${status}).`;
}

// The focus stays on the terminal: a key held across the end does not reach
// the "New game" button.
function endRun(thisRun, status, words = describeEnd(status)) {
  if (thisRun.status !== null) return;
  thisRun.status = status;
  statusLine.textContent = words;
  statusLine.dataset.status = String(status);
  newGameButton.hidden = false;
}

// --- Runs ---------------------------------------------------------------------

const never = () => new Promise(() => {});

// Watches the storage's loads and saves through the run's file system.
function watchStorage(module) {
  const {FS} = module;
  const syncfs = FS.syncfs;
  FS.syncfs = (populate, done) => syncfs.call(FS, populate, (failure) => {
    if (failure && populate) {
      tell('The browser\'s storage for this page could not be opened, so the best score is not ' +
           'known and no new score will be kept. A private window or a setting that blocks site ' +
           'data can cause this.', kReload);
    } else if (failure) {
      tell('The browser\'s storage refused to keep the score: it may be full, or blocked for this site.');
    }
    done(failure);
  });
}

function startGame() {
  const output = new TextDecoder('shift_jis');
  const error = new TextDecoder('shift_jis');
  const thisRun = {status: null, module: null, freshKey: false};
  thisRun.lines = new LineDiscipline({
    echo: (text) => terminal.write(text),
    column: () => terminal.buffer.active.cursorX,
    columns: terminal.cols,
  });
  run = thisRun;
  statusLine.textContent = '';
  delete statusLine.dataset.status;
  newGameButton.hidden = true;
  byId('notice').hidden = true;
  terminal.reset();
  terminal.write(kReverseWraparound);
  spoken.clear();
  terminal.focus();
  if (typeof createPakupaku !== 'function') {
    tell('The game\'s script (pakupaku.js) could not be loaded.', kReload);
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
      terminal.write(stream === 2 ? kColourError + text + kColourPlain : text);
      spoken.write(text);
    },
    pause(milliseconds) {
      return new Promise((settle) => {
        setTimeout(() => thisRun.status === null && settle(), skipPause ? 0 : milliseconds);
      });
    },
    ended(status) {
      endRun(thisRun, status);
    },
  };
  thisRun.module = {
    page,
    preRun: [watchStorage],
    onAbort: aborted,
    instantiateWasm(imports, receive) {
      compiledGame.then((compiled) => WebAssembly.instantiate(compiled, imports))
          .then(receive, (failure) => {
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
terminal.onData(type);

terminal.attachCustomKeyEventHandler((event) => {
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
});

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

newGameButton.addEventListener('click', () => startGame());
wireKeypad(byId('keypad'), terminal, type);

scorePageButton.addEventListener('click', () => {
  let bytes = null;
  try {
    bytes = run.module.FS.readFile(pageFileName);
  } catch {
    scorePageFrame.hidden = true;
    statusLine.textContent = 'No high-score page has been saved yet.';
  }
  if (bytes !== null) showScorePage(scorePageFrame, bytes);
  terminal.focus();
});

startGame();
