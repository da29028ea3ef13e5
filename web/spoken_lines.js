// The game's text for assistive technology: each line the game writes is
// added, as written, to a log that screen readers announce; a prompt still
// open when the game waits for an answer is added then. The oldest lines go
// once the log holds more than it needs.

const kMostLines = 200;

export class SpokenLines {
  constructor(log) {
    this.log = log;
    this.open = '';  // the line written so far, not yet ended
  }

  clear() {
    this.log.replaceChildren();
    this.open = '';
  }

  // Takes decoded text as the terminal is given it.
  write(text) {
    const lines = (this.open + text).split('\n');
    this.open = lines.pop();
    for (const line of lines) this.add(line);
  }

  // Adds the open line, as the game now waits for the player.
  flush() {
    if (this.open.trim() !== '') this.add(this.open);
    this.open = '';
  }

  add(line) {
    const spoken = line.replace(/\r/g, '').replace(/\x1b\[[0-9;?]*[A-Za-z]/g, '').trimEnd();
    if (spoken === '') return;
    const paragraph = document.createElement('p');
    paragraph.textContent = spoken;
    this.log.append(paragraph);
    while (this.log.childElementCount > kMostLines) this.log.firstElementChild.remove();
  }
}
