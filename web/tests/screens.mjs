// The expected screens of the scripted games, read from their one place
// (tests/games/screens.txt), as the page's terminal shows them: the game's
// texts put in for their names, and each answer the player types on a line of
// its own, as the line discipline echoes it. The texts and the names the page
// shares with the game come from the build (PAKUPAKU_GENERATED), which makes
// them from src/game/texts.txt and the host it was configured with.
import {readFileSync} from 'node:fs';
import {join} from 'node:path';

const generated = process.env.PAKUPAKU_GENERATED;
const readJson = (file) => JSON.parse(readFileSync(join(generated, file), 'utf8'));

// Every text of the game by its constant's name, in its own characters.
export const texts = readJson('texts.json');
// The page's file name, the host and the two addresses on the author's site.
export const gameNames = readJson('names.json');

const screens = new Map();
{
  const file = readFileSync(new URL('../../tests/games/screens.txt', import.meta.url), 'utf8');
  let current = null;
  for (const line of file.split('\n').slice(0, -1)) {
    if (line.startsWith('#')) continue;
    if (line.startsWith('== ')) {
      current = [];
      screens.set(line.slice(3), current);
    } else {
      const shown = line.startsWith('> ') ? line.slice(2) : line;
      current.push(shown.replace(/\{(k\w+)\}/g, (_, name) => {
        if (!(name in texts)) throw new Error(`screens.txt: no text ${name}`);
        return texts[name];
      }));
    }
  }
}

// The lines of the screen `name`, answers included.
export function screenLines(name) {
  if (!screens.has(name)) throw new Error(`screens.txt: no screen ${name}`);
  return [...screens.get(name)];
}
