// The terminal sized to the window: the font scales so that all 80 columns
// fit the width, and the rows fill the height the rest of the play area
// leaves. On a touch screen the page shows its keypad and keeps the system
// keyboard down until the player asks for it.

const kLargestFont = 18;
const kSmallestFont = 4;
const kSmallestTallFont = 10;  // the smallest a short window makes the font
const kFewestRows = 10;
const kComfortableRows = 14;  // a status screen, the menu and the answer
const kScrollbar = 14;  // the terminal's scroll bar, beside the columns (page.css)
const kMostRows = 34;

const touchQuery = matchMedia('(pointer: coarse)');
const isTouchScreen = () => touchQuery.matches || navigator.maxTouchPoints > 0;

function screenWidth(terminal) {
  return terminal.element.querySelector('.xterm-screen').getBoundingClientRect().width;
}

// Sets the largest font at which the terminal's columns fit the width of
// `playArea` and a comfortable number of rows its height beside the rest of
// the play area, then as many rows as fit.
function fit(terminal, host, playArea) {
  const room = playArea.clientWidth - kScrollbar;
  const hostHeight = host.getBoundingClientRect().height;
  // The window's height less the page's margins and the rest of the play area.
  const height = window.innerHeight - 2 * playArea.offsetTop -
      (playArea.getBoundingClientRect().height - hostHeight);
  const lineRatio = hostHeight / terminal.rows / terminal.options.fontSize;
  const tallest = Math.floor((height / (kComfortableRows * lineRatio)) * 4) / 4;
  const largest = Math.min(kLargestFont, Math.max(kSmallestTallFont, tallest));
  const before = {rows: terminal.rows, size: terminal.options.fontSize};
  let size = terminal.options.fontSize;
  for (let tries = 0; tries < 8; tries++) {
    const width = screenWidth(terminal);
    let wanted = Math.min(largest, Math.floor(((size * room) / width) * 4) / 4);
    if (wanted === size) {
      if (width <= room) break;
      wanted = size - 0.25;  // the cells round up at this size
    }
    size = Math.max(kSmallestFont, wanted);
    terminal.options.fontSize = size;
    if (size === kSmallestFont) break;
  }
  const rows = Math.floor(height / (lineRatio * size));
  const fitted = Math.max(kFewestRows, Math.min(kMostRows, rows));
  if (fitted !== terminal.rows) terminal.resize(terminal.cols, fitted);
  return before.rows !== fitted || before.size !== size;
}

// Keeps the terminal fitted, and the page's touch mode, as the window
// changes: resized, rotated, or a pointer added.
export function keepFitted(terminal, host, playArea) {
  let checks = 0;  // checks since the window last changed
  let pending = false;
  const update = () => {
    const touch = isTouchScreen();
    document.documentElement.classList.toggle('touch', touch);
    // The system keyboard stays down while the terminal has the focus; the
    // keypad's "Keyboard" button brings it up.
    if (touch && !terminal.textarea.dataset.keyboard) terminal.textarea.inputMode = 'none';
    if (!touch) terminal.textarea.removeAttribute('inputmode');
    // Once the terminal has drawn at a new size, its measures are checked
    // again, a few times at most.
    if (fit(terminal, host, playArea) && ++checks < 4) later(false);
  };
  const later = (changed = true) => {
    if (changed) checks = 0;
    if (pending) return;
    pending = true;
    requestAnimationFrame(() => {
      pending = false;
      update();
    });
  };
  window.addEventListener('resize', () => later());
  touchQuery.addEventListener('change', () => later());
  update();
  // A web font that arrives later changes the cells' size.
  document.fonts?.ready.then(() => later());
}

// The keypad's keys type into `type` as the keyboard's would; "Keyboard"
// brings the system keyboard up or down again.
export function wireKeypad(keypad, terminal, type) {
  for (const key of keypad.querySelectorAll('button[data-keys]')) {
    key.addEventListener('click', () => {
      type(key.dataset.keys);
      terminal.focus();
    });
  }
  const keyboard = keypad.querySelector('#keyboard');
  keyboard.addEventListener('click', () => {
    const up = keyboard.getAttribute('aria-pressed') !== 'true';
    keyboard.setAttribute('aria-pressed', String(up));
    if (up) {
      terminal.textarea.dataset.keyboard = 'up';
      terminal.textarea.inputMode = 'text';
    } else {
      delete terminal.textarea.dataset.keyboard;
      terminal.textarea.inputMode = 'none';
    }
    terminal.textarea.blur();
    terminal.focus();
  });
}
