// The terminal sized to the window: the font scales so that all its columns
// fit the width, and the rows fill the height the rest of the play area
// leaves. On a touch screen the page shows its keypad and keeps the system
// keyboard down until the player asks for it.
import {kColumns} from './columns.js';

const kLargestFont = 18;
const kSmallestFont = 4;
const kSmallestTallFont = 10;  // the smallest a short window makes the font
const kFewestRows = 10;
const kComfortableRows = 14;  // a status screen, the menu and the answer
const kScrollbar = 14;  // the terminal's scroll bar, beside the columns (page.css)
const kMostRows = 34;

const touchQuery = matchMedia('(pointer: coarse)');
const isTouchScreen = () => touchQuery.matches || navigator.maxTouchPoints > 0;

const quarter = (size) => Math.floor(size * 4) / 4;

// The font size and rows for a cell of `cell.width` by `cell.height` pixels
// per pixel of font size: the largest font at which the columns fit `room`
// and a comfortable number of rows fit `height`, no larger than `cap`, and as
// many rows as then fit.
function sizeFor(room, height, cell, cap = kLargestFont) {
  const tallest = quarter(height / (kComfortableRows * cell.height));
  const largest = Math.min(cap, kLargestFont, Math.max(kSmallestTallFont, tallest));
  const fontSize = Math.max(kSmallestFont, Math.min(largest, quarter(room / (kColumns * cell.width))));
  const rows = Math.max(kFewestRows, Math.min(kMostRows, Math.floor(height / (cell.height * fontSize))));
  return {fontSize, rows};
}

// The width for the columns, and the height for the rows: the window's less
// the page's margins and the rest of the play area (the terminal's host is
// `hostHeight` of it).
const roomIn = (playArea) => playArea.clientWidth - kScrollbar;
const heightIn = (playArea, hostHeight) => window.innerHeight - 2 * playArea.offsetTop -
    (playArea.getBoundingClientRect().height - hostHeight);

function setTouchMode() {
  document.documentElement.classList.toggle('touch', isTouchScreen());
}

// The terminal's first font size and rows, from a cell of `fontFamily`
// measured on the page, so that it need not be drawn twice at the start.
export function firstSize(playArea, fontFamily) {
  setTouchMode();
  const sample = document.createElement('span');
  sample.style.cssText = `position: absolute; visibility: hidden; white-space: pre; ` +
      `font: 100px ${fontFamily}; line-height: normal`;
  sample.textContent = 'W'.repeat(10);
  playArea.append(sample);
  const box = sample.getBoundingClientRect();
  sample.remove();
  return sizeFor(roomIn(playArea), heightIn(playArea, 0), {width: box.width / 1000, height: box.height / 100});
}

function screenWidth(terminal) {
  return terminal.element.querySelector('.xterm-screen').getBoundingClientRect().width;
}

// Brings the terminal to the size the window gives it, its cell measured as
// drawn; `fitting.cap` keeps the font below a size whose cells rounded up
// too wide. True when it changed anything.
function fit(terminal, host, playArea, fitting) {
  const size = terminal.options.fontSize;
  const room = roomIn(playArea);
  const hostHeight = host.getBoundingClientRect().height;
  const drawn = screenWidth(terminal);
  if (drawn > room && size > kSmallestFont) fitting.cap = Math.min(fitting.cap, size - 0.25);
  const cell = {width: drawn / terminal.cols / size, height: hostHeight / terminal.rows / size};
  const wanted = sizeFor(room, heightIn(playArea, hostHeight), cell, fitting.cap);
  if (wanted.fontSize !== size) terminal.options.fontSize = wanted.fontSize;
  if (wanted.rows !== terminal.rows) terminal.resize(terminal.cols, wanted.rows);
  return wanted.fontSize !== size || wanted.rows !== terminal.rows;
}

// Keeps the terminal fitted, and the page's touch mode, as the window
// changes: resized, rotated, or a pointer added.
export function keepFitted(terminal, host, playArea) {
  let checks = 0;  // checks since the window last changed
  let fitting = {cap: kLargestFont};
  let pending = false;
  const setModes = () => {
    setTouchMode();
    const touch = isTouchScreen();
    // The system keyboard stays down while the terminal has the focus; the
    // keypad's "Keyboard" button brings it up.
    if (touch && !terminal.textarea.dataset.keyboard) terminal.textarea.inputMode = 'none';
    if (!touch) terminal.textarea.removeAttribute('inputmode');
  };
  const update = () => {
    setModes();
    // Once the terminal has drawn at a new size, its measures are checked
    // again, a few times at most.
    if (fit(terminal, host, playArea, fitting) && ++checks < 4) later(false);
  };
  const later = (changed = true) => {
    if (changed) {
      checks = 0;
      fitting = {cap: kLargestFont};
    }
    if (pending) return;
    pending = true;
    requestAnimationFrame(() => {
      pending = false;
      update();
    });
  };
  window.addEventListener('resize', () => later());
  touchQuery.addEventListener('change', () => later());
  // The terminal starts at the size measured for it; its drawn measures are
  // checked once it has drawn its first screen, which they do not hold up.
  setModes();
  const drawn = terminal.onRender(() => {
    drawn.dispose();
    later();
  });
  // A web font that arrives later changes the cells' size.
  document.fonts?.ready.then(() => later());
}

// The keypad's keys type into `type` as the keyboard's would, from the
// page's start; "Keyboard" brings the system keyboard up or down again once
// the terminal is on the page (`terminal()` gives it, or null before).
export function wireKeypad(keypad, type, terminal) {
  for (const key of keypad.querySelectorAll('button[data-keys]')) {
    key.addEventListener('click', () => {
      type(key.dataset.keys);
      terminal()?.focus();
    });
  }
  const keyboard = keypad.querySelector('#keyboard');
  keyboard.addEventListener('click', () => {
    const current = terminal();
    if (current === null) return;
    const up = keyboard.getAttribute('aria-pressed') !== 'true';
    keyboard.setAttribute('aria-pressed', String(up));
    if (up) {
      current.textarea.dataset.keyboard = 'up';
      current.textarea.inputMode = 'text';
    } else {
      delete current.textarea.dataset.keyboard;
      current.textarea.inputMode = 'none';
    }
    current.textarea.blur();
    current.focus();
  });
}
