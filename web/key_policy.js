// Which keys reach the terminal: a copy, a key held over from before a run,
// and the Tab that leaves the terminal for the page's buttons are the page's.

// Whether the key event `event` goes on to the terminal, during `run` (the
// run on the terminal, ended or not, or null) on `terminal` (null while the
// page starts).
export function passKey(event, run, terminal) {
  if (event.type !== 'keydown') return true;
  const playing = run !== null && run.status === null;
  // Ctrl+C with text selected copies it (the terminal answers the copy).
  if (event.ctrlKey && !event.altKey && !event.metaKey && event.key.toLowerCase() === 'c' &&
      terminal?.hasSelection()) {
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
