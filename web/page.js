// The page that plays the game: a terminal, one run of the compiled game at a
// time, the end of each run told in words with a new game offered (and the
// site's ranking, when it keeps one), the stored high-score page, and every
// failure said on the page itself. This module starts the page in the order
// that shows the first screen soonest.
//
// The first run starts while the terminal library loads: the game is compiled
// and the stored files read meanwhile, and what the game writes before the
// terminal exists waits for it, so that the page shows at once with the first
// screen on its terminal.
//
// `?watch=ID` plays the record of the ranking's entry ID in the terminal
// instead of a game of the player's own (watching.js).
// `?nopause` in the address leaves out the start-up pause (for measurements).
// `window.pakupaku` holds the terminal and the current run, for the browser
// tests and the developer tools.
import {learnCells} from './cell_width.js';
import {keepEarlyKeys} from './early_keys.js';
import {loadGame} from './game_loader.js';
import {passKey} from './key_policy.js';
import {firstSize, wireKeypad} from './layout.js';
import {clearNotice, kReload, tell} from './notice.js';
import {firstScreen, firstScreenDrawn, placeTemplate} from './page_parts.js';
import {offerRanking, withdrawRanking} from './ranking.js';
import {kInterrupted, Run} from './run.js';
import {kNoScorePage, showScorePage, storedScorePage} from './score_page.js';
import {shownCharacterBytes} from './shown_characters.js';
import {SpokenLines} from './spoken_lines.js';
import {currentTerminal, focusTerminal, kFontFamily, makeTerminal, placedTerminal, resetTerminal,
        show, showTerminal} from './terminal.js';
import {fetchRecordLines} from './watch.js';
import {watchControls, watchedId} from './watching.js';

// The game is fetched and compiled once, and each run instantiates it afresh.
// The page's slow starts begin at once, before the page's elements may be
// parsed: the game's compiling, the reading of the stored files (storage.js),
// the game's script, and, once the game is being compiled (it would wait
// behind it), the terminal library, whose module the browser prepares and
// then runs on the page's thread. The width rule learns the game's own
// characters. Keys typed from the start are kept for the game (early_keys.js).
let run = null;  // the run on the terminal, ended or not
const earlyKeys = keepEarlyKeys((event) => passKey(event, run, currentTerminal()));
const game = loadGame();
// The record to watch is asked for at once, beside the game.
const watchId = watchedId();
const watched = watchId === null ? null : fetchRecordLines(watchId);
watched?.catch(() => {});  // said once the page is parsed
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
const skipPause = new URLSearchParams(location.search).has('nopause');
wireKeypad(byId('keypad'), earlyKeys.type, placedTerminal);

// How to play joins the page once the first screen is drawn (index.html).
firstScreen.then(() => placeTemplate('how-to-play-template'));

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
window.pakupaku = {get terminal() { return currentTerminal(); }, get run() { return run; }};

function describeEnd(status) {
  if (status === 0) return 'The game has ended (exit status 0).';
  if (status === kInterrupted) return `The game was interrupted with Ctrl+C (exit status ${status}).`;
  return `The game stopped with a run-time error (exit status ${status}).`;
}

// The focus stays on the terminal at a run's end: a key held across the end
// does not reach the "New game" button.
const runEvents = {
  ended(status) {
    statusLine.textContent = describeEnd(status);
    statusLine.dataset.status = String(status);
    newGameButton.hidden = false;
    offerRanking(run);
  },
  aborted(what) {
    statusLine.textContent = 'The game aborted.';
    tell(`The game aborted (${what}). Its screen is as it was left; a new game starts afresh.`,
         {label: 'New game', deed: () => startGame()});
  },
  // A compiled game that does not fit the game's script is from another
  // build.
  unusable(failure) {
    tell(failure.name === 'LoadFailure' ? failure.message :
             `The game's script (pakupaku.js) comes from another build than the game (${failure.message}).`,
         kReload);
  },
  unreadable() {
    tell('The browser\'s storage for this page could not be opened, so the best score is not ' +
         'known and no new score will be kept. A private window or a setting that blocks site ' +
         'data can cause this.', kReload);
  },
  refused() {
    tell('The browser\'s storage refused to keep the score: it may be full, or blocked for this site.');
  },
};

// A watched game's end offers a game of the player's own.
const watchEvents = {
  ...runEvents,
  ended(status) {
    statusLine.textContent = status === 0 ? 'The recorded game has ended.' : describeEnd(status);
    statusLine.dataset.status = String(status);
    newGameButton.hidden = false;
  },
};

// A new game; with `record` (the fetched record of watch.js), the watched
// game of that record.
function startGame(record = null) {
  if (record === null && watchId !== null) history.replaceState(null, '', location.pathname);
  const input = record === null ? null : watchControls(record, show);
  byId('watch')?.toggleAttribute('hidden', record === null);
  // A watched game takes no keys: its keypad is put away.
  byId('keypad').toggleAttribute('hidden', record !== null);
  run = new Run({compiled: game.compiled, spoken, skipPause, events: record ? watchEvents : runEvents,
                 input, keep: record === null});
  statusLine.textContent = '';
  delete statusLine.dataset.status;
  newGameButton.hidden = true;
  withdrawRanking();
  clearNotice();
  resetTerminal();
  spoken.clear();
  focusTerminal();
  if (typeof createPakupaku !== 'function') {
    tell('The game\'s script (pakupaku.js) could not be loaded.', kReload);
    run.waits();
    return;
  }
  run.start(createPakupaku);
}

// A run ends by unwinding the game with an exception that nobody needs to
// see; any other exception of a run aborts it.
window.addEventListener('unhandledrejection', (event) => {
  if (event.reason && event.reason.name === 'ExitStatus') {
    event.preventDefault();
  } else if (run !== null && run.status === null) {
    run.abort(String(event.reason && event.reason.message || event.reason));
  }
});
window.addEventListener('error', (event) => {
  if (event.error && event.error.name === 'ExitStatus') {
    event.preventDefault();
  } else if (run !== null && run.status === null) {
    run.abort(event.message);
  }
});

newGameButton.addEventListener('click', () => startGame());

// The frame of the stored high-score page is made when it is first needed: a
// frame costs the page's start a document of its own.
byId('score-page-button').addEventListener('click', async () => {
  focusTerminal();
  const bytes = await storedScorePage();
  placeTemplate('score-page-template');
  const frame = byId('score-page');
  if (bytes === null) {
    frame.hidden = true;
    statusLine.textContent = kNoScorePage;
  } else {
    showScorePage(frame, bytes);
  }
});

// --- The start ------------------------------------------------------------------

// The first run starts as soon as the game's script has run, and the
// terminal's size is measured while the game compiles. The terminal is made
// as soon as its library has run, and joins the page once the run has
// written its first screen and waits (or after a moment at most) and the
// terminal has taken that text in, so that its first drawing is the whole
// screen. The keys typed until the run first waits, on the page or on the
// terminal, are kept, and reach the run then, once the terminal has taken in
// all that was written to it.
const typeIntoRun = (data) => run?.type(data);
const kLongestWaitForTheRun = 300;  // milliseconds
await gameScript.catch(() => {});  // the run says that it is missing
// A record that cannot be watched is said in words, over a game of the
// player's own.
let unwatchable = null;
const record = watched && await watched.catch((failure) => {
  unwatchable = failure;
  return null;
});
startGame(record);
if (unwatchable !== null) {
  tell(unwatchable.name === 'WatchFailure' ? unwatchable.message :
           `The record could not be watched (${unwatchable.message}).`);
}
const size = firstSize(byId('play'), kFontFamily);
// Without the terminal the page says so and goes no further; the failure is
// not thrown on, where it would read as the run's own abort.
const library = await terminalLibrary.catch(() => null);
if (library) {
  makeTerminal(library.Terminal, size);
  run.waiting.then(() => currentTerminal().write('', () => earlyKeys.handTo(typeIntoRun)));
  await Promise.race([run.waiting, new Promise((later) => setTimeout(later, kLongestWaitForTheRun))]);
  showTerminal({
    host: byId('terminal'),
    playArea: byId('play'),
    type: earlyKeys.type,
    passKey: (event) => passKey(event, run, currentTerminal()),
  }).then(() => {
    earlyKeys.stop();
    firstScreenDrawn();
  });
} else {
  tell('The terminal (xterm.js) could not be loaded.', kReload);
  firstScreenDrawn();
}
