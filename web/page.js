'use strict';
// The page that plays the game: a terminal, one run of the compiled game at a
// time, the end of each run told in words with a new game offered, and the
// stored high-score page shown as the browser decodes it.
//
// `?nopause` in the address leaves out the start-up pause (for measurements).

const kScorePageName = '最高得点.html';  // the game's name for it, in the storage
const kInterrupted = 130;  // the status a shell reports for a run ended by Ctrl+C
const kColourError = '\x1b[1;31m';
const kColourPlain = '\x1b[0m';

const terminal = new Terminal({
  cols: 80,
  rows: 34,
  scrollback: 2000,
  cursorBlink: true,
  fontFamily: '"Noto Sans Mono CJK JP", "MS Gothic", "Osaka-Mono", monospace',
});
terminal.open(document.getElementById('terminal'));
terminal.focus();

const statusLine = document.getElementById('status');
const newGameButton = document.getElementById('new-game');
const scorePageLink = document.getElementById('score-page-link');
const scorePageFrame = document.getElementById('score-page');
const skipPause = new URLSearchParams(location.search).has('nopause');

// The game is compiled once; each run instantiates it afresh.
const compiledGame = WebAssembly.compileStreaming(fetch('pakupaku.wasm')).catch(() =>
  fetch('pakupaku.wasm').then((response) => response.arrayBuffer()).then(WebAssembly.compile));

let run = null;  // the run on the terminal, ended or not

function describeEnd(status) {
  if (status === 0) return 'The game has ended (exit status 0).';
  if (status === kInterrupted) return `The game was interrupted with Ctrl+C (exit status ${status}).`;
  return `The game stopped with a run-time error (exit status ${status}).`;
}

function endRun(thisRun, status) {
  if (thisRun.status !== null) return;
  thisRun.status = status;
  statusLine.textContent = describeEnd(status);
  statusLine.dataset.status = String(status);
  newGameButton.hidden = false;
  newGameButton.focus();
}

function startGame() {
  const output = new TextDecoder('shift_jis');
  const error = new TextDecoder('shift_jis');
  const thisRun = {status: null, module: null};
  const lines = new LineDiscipline((text) => terminal.write(text));
  thisRun.lines = lines;
  run = thisRun;
  statusLine.textContent = '';
  delete statusLine.dataset.status;
  newGameButton.hidden = true;
  terminal.reset();
  terminal.focus();

  // What the game's platform calls; nothing of an ended run reaches the
  // screen, and its waits never settle.
  const page = {
    read(capacity) {
      return thisRun.status === null ? lines.read(capacity) : new Promise(() => {});
    },
    write(stream, bytes) {
      if (thisRun.status !== null) return;
      if (stream === 2) {
        terminal.write(kColourError + error.decode(bytes, {stream: true}) + kColourPlain);
      } else {
        terminal.write(output.decode(bytes, {stream: true}));
      }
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
    instantiateWasm(imports, receive) {
      compiledGame.then((compiled) => WebAssembly.instantiate(compiled, imports)).then(receive);
      return {};
    },
  };
  createPakupaku(thisRun.module);
}

terminal.onData((data) => {
  if (run === null || run.status !== null) return;
  if (run.lines.feed(data)) endRun(run, kInterrupted);
});

// A run ends by unwinding the game with an exception that nobody needs to see.
window.addEventListener('unhandledrejection', (event) => {
  if (event.reason && event.reason.name === 'ExitStatus') event.preventDefault();
});

newGameButton.addEventListener('click', () => startGame());

// The stored page, its bytes exactly as saved, decoded by the browser from
// the charset its own head names.
scorePageLink.addEventListener('click', (event) => {
  event.preventDefault();
  let bytes;
  try {
    bytes = run.module.FS.readFile(kScorePageName);
  } catch {
    scorePageFrame.hidden = true;
    statusLine.textContent = 'No high-score page has been saved yet.';
    return;
  }
  if (scorePageFrame.src) URL.revokeObjectURL(scorePageFrame.src);
  scorePageFrame.src = URL.createObjectURL(new Blob([bytes], {type: 'text/html'}));
  scorePageFrame.hidden = false;
});

startGame();
