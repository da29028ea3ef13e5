// What the terminal sends the line discipline for a key pressed while the
// terminal cannot take it yet: the keys a console line gives meaning to.
// Other keys (cursor and function keys, Tab, the browser's own shortcuts)
// are left to the browser.

const kControlKeys = {c: '\x03', d: '\x04', z: '\x1a'};  // Ctrl+C, Ctrl+D, Ctrl+Z

// The data for the keydown event `event`, as the terminal sends it, or null
// for a key left to the browser.
export function keyData(event) {
  if (event.isComposing || event.metaKey) return null;
  if (event.key === 'Enter') return '\r';
  if (event.key === 'Backspace') return '\x7f';
  // AltGr arrives with both Ctrl and Alt, and types a character.
  const control = event.ctrlKey && !event.altKey;
  if (control) return kControlKeys[event.key.toLowerCase()] ?? null;
  if (event.altKey && !event.ctrlKey) return null;
  // A character key names its character; other keys have longer names.
  return [...event.key].length === 1 ? event.key : null;
}
