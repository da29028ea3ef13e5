// The ranking on the page's own site. When the site answers the ranking's
// list of entries, as a site that hosts the game with its ranking does, a
// game that was cleared offers, once it has ended, to enter the ranking under
// a name: the page sends the run's record, which the ranking replays with the
// game's own code, and shows the board the entry went to and the rank it got
// there, with a link to that board. A game is entered once, whatever name it
// is sent under. On a plain static host, which does not answer, nothing of
// this appears. The service worker leaves the ranking's addresses to the
// network.
import {gameCalls} from './game_calls.js';
import {firstScreen, placeTemplate} from './page_parts.js';
import {kFolder, placeAddress} from './ranking_addresses.js';
import {keepEntry} from './your_entries.js';

const kEntries = `${kFolder}entries`;
const kList = `${kFolder}entries.json?board=all`;
// The boards an entry can go to, by the name the ranking gives them: the
// replayed games (a record's), or the claims (a password's alone, which a
// record never is).
const kBoards = {
  all: {words: 'the ranking of replayed games'},
  password: {words: 'the claims board (password only)'},
};
// Kept in the browser once the site has answered: offline, the offer is made
// still, and says that the ranking cannot be reached.
const kKnownKey = 'pakupaku: the site keeps a ranking';

const byId = (id) => document.getElementById(id);

function remember(keeps) {
  try {
    if (keeps) localStorage.setItem(kKnownKey, 'yes');
    else localStorage.removeItem(kKnownKey);
  } catch {
    // A browser that keeps nothing asks again at the next visit.
  }
}

function recalled() {
  try {
    return localStorage.getItem(kKnownKey) === 'yes';
  } catch {
    return false;
  }
}

let asked = null;  // the promise of the site's answer, once asked

// Whether the site keeps a ranking: it answers the list with entries. A site
// out of reach keeps one if it did before.
function siteKeepsRanking() {
  asked ??= (async () => {
    let response;
    try {
      response = await fetch(kList, {cache: 'no-store'});
    } catch {
      return recalled();
    }
    let keeps = false;
    try {
      keeps = response.ok && Array.isArray((await response.json()).entries);
    } catch {
      // Not a list of entries: a host that answers every address with a page.
    }
    remember(keeps);
    return keeps;
  })();
  return asked;
}

// The site is asked once the first screen is drawn, not before.
firstScreen.then(siteKeepsRanking);

function base64(bytes) {
  let text = '';
  for (const byte of bytes) text += String.fromCharCode(byte);
  return btoa(text);
}

let offered = null;  // the run the form would enter, or null

// The record of `run` as `pakupaku --record` writes it.
async function recordOf(run) {
  const header = (await gameCalls()).recordHeader();
  const typed = run.readBytes();
  const record = new Uint8Array(header.length + typed.length);
  record.set(header);
  record.set(typed, header.length);
  return record;
}

// Says `words` under the form, with a link to `entry`'s place on its board
// when there is one.
function answer(words, entry = null) {
  const shown = byId('ranking-answer');
  shown.textContent = words;
  if (entry !== null) {
    const link = document.createElement('a');
    link.href = placeAddress(entry);
    link.target = '_blank';
    link.rel = 'noopener';
    link.textContent = 'See the ranking';
    shown.append(' ', link);
  }
}

async function enter(form) {
  const run = offered;
  const button = form.querySelector('button');
  button.disabled = true;
  answer('Sending the game to the ranking…');
  let response;
  try {
    const body = JSON.stringify({name: form.elements.name.value, record: base64(await recordOf(run))});
    response = await fetch(kEntries, {method: 'POST', headers: {'Content-Type': 'application/json'}, body});
  } catch {
    answer('The ranking cannot be reached: the connection failed. Try again once the network is back.');
    button.disabled = false;
    return;
  }
  let body = null;
  try {
    body = await response.json();
  } catch {
    // The words below say what the server answered.
  }
  if (response.status === 201 && body !== null) {
    const board = kBoards[body.board] ?? kBoards.all;
    keepEntry(body);
    answer(`Entered in ${board.words} at rank ${body.rank}.`, body);
    return;  // one entry a game
  }
  // A game entered before is named by the answer, with its rank: it is this
  // player's game, so it joins their entries too.
  const known = Number.isInteger(body?.entry?.rank) && Number.isInteger(body?.entry?.id);
  if (known) keepEntry(body.entry);
  const before = known ? ` It stands at rank ${body.entry.rank}.` : '';
  answer(typeof body?.error === 'string' ? `The ranking did not take the entry: ${body.error}.${before}` :
             `The ranking did not take the entry: the server answered ${response.status} ${response.statusText}`.trim() + '.',
         known ? body.entry : null);
  button.disabled = false;
}

function rankingForm() {
  if (!byId('ranking')) {
    placeTemplate('ranking-template');
    const form = byId('ranking');
    form.addEventListener('submit', (event) => {
      event.preventDefault();
      enter(form);
    });
  }
  return byId('ranking');
}

// Offers the ranking for `run`, which has ended, when it was cleared and the
// site keeps a ranking.
export async function offerRanking(run) {
  if (!run.cleared || !(await siteKeepsRanking())) return;
  offered = run;
  const form = rankingForm();
  form.querySelector('button').disabled = false;
  answer('');
  form.hidden = false;
}

// A new game withdraws the offer of the last one.
export function withdrawRanking() {
  offered = null;
  const form = byId('ranking');
  if (form) form.hidden = true;
}
