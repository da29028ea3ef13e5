// The entries made from this browser: kept in its local storage when the
// ranking takes a game (or names one entered before), and listed under the
// game with their current ranks, each read from the ranking, with a link to
// its place on its board and, for a replayed game, to watch it. A browser
// that keeps nothing lists nothing.
import {firstScreen, placeTemplate} from './page_parts.js';
import {entryAddress, placeAddress} from './ranking_addresses.js';

const kKey = 'pakupaku: entries made here';
// The most entries kept, each asked for its rank at every visit; the oldest
// go first.
const kMostKept = 20;

const byId = (id) => document.getElementById(id);

// The kept entries, the newest first: {id, name, score, board, proof}.
export function keptEntries() {
  try {
    const kept = JSON.parse(localStorage.getItem(kKey) ?? '[]');
    return Array.isArray(kept) ? kept.filter((entry) => Number.isInteger(entry?.id) && entry.id > 0) : [];
  } catch {
    return [];
  }
}

// Keeps `entry` (as the ranking's JSON gives it), once, and lists it.
export function keepEntry(entry) {
  const kept = {id: entry.id, name: String(entry.name), score: entry.score, board: entry.board,
                proof: entry.proof};
  const entries = [kept, ...keptEntries().filter((other) => other.id !== entry.id)].slice(0, kMostKept);
  try {
    localStorage.setItem(kKey, JSON.stringify(entries));
  } catch {
    // A browser that keeps nothing forgets the entry with the page.
  }
  listEntries();
}

// The entry's current rank and board from the ranking: the entry, null when
// the ranking no longer has it, undefined when it cannot be asked.
async function current(id) {
  try {
    const response = await fetch(entryAddress(id), {cache: 'no-store'});
    if (response.status === 404) return null;
    if (!response.ok) return undefined;
    return await response.json();
  } catch {
    return undefined;
  }
}

function link(address, words) {
  const anchor = document.createElement('a');
  anchor.href = address;
  anchor.textContent = words;
  return anchor;
}

// One row: the name, the score, the rank now and the links.
function row(kept) {
  const tr = document.createElement('tr');
  const cells = [kept.name, String(kept.score), '…', ''].map((words) => {
    const td = document.createElement('td');
    td.textContent = words;
    tr.append(td);
    return td;
  });
  cells[1].className = cells[2].className = 'number';
  current(kept.id).then((entry) => {
    if (entry === null) {
      cells[2].textContent = 'gone 削除';
      return;
    }
    const known = entry ?? kept;
    cells[2].textContent = Number.isInteger(entry?.rank) ? String(entry.rank) : '?';
    cells[3].append(link(placeAddress(known), 'Board 順位表'));
    if (known.proof === 'replayed') cells[3].append(' ', link(`?watch=${kept.id}`, 'Watch 再生'));
  });
  return tr;
}

// Lists the kept entries under the game, asking the ranking for each one's
// rank now.
export function listEntries() {
  const entries = keptEntries();
  if (entries.length === 0) return;
  placeTemplate('your-entries-template');
  const body = byId('your-entries-rows');
  body.replaceChildren(...entries.map(row));
  byId('your-entries').hidden = false;
}

firstScreen.then(listEntries);
