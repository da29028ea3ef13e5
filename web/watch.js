// A ranked game watched in the page's terminal: the record of a replayed
// entry, read from the ranking on this site, fed to the compiled game a line
// at a time (record_player.js). Nothing of the record is kept, and the
// watched run neither reads nor stores the player's own files (run.js).
import {gameCalls} from './game_calls.js';
import {entryAddress} from './ranking_addresses.js';
import {inputOfRecord, linesOf, WatchFailure} from './record_player.js';

// The record of entry `id` from the ranking, as the lines its game read.
export async function fetchRecordLines(id) {
  let response;
  try {
    response = await fetch(entryAddress(id), {cache: 'no-store'});
  } catch {
    throw new WatchFailure('The ranking cannot be reached: the connection failed.');
  }
  if (response.status === 404) throw new WatchFailure(`The ranking has no entry ${id}.`);
  if (!response.ok) {
    throw new WatchFailure(`The ranking answered ${response.status} ${response.statusText}`.trim() + '.');
  }
  let entry;
  try {
    entry = await response.json();
  } catch {
    throw new WatchFailure('The ranking\'s answer is not JSON.');
  }
  if (typeof entry.record !== 'string') {
    throw new WatchFailure('This entry has no record to watch: its score came with its password alone.');
  }
  // The mark and version of the records this game writes, from the game itself.
  const header = new TextDecoder().decode((await gameCalls()).recordHeader());
  const mark = header.slice(0, header.trimEnd().lastIndexOf(' ') + 1);
  return {entry, lines: linesOf(inputOfRecord(entry.record, mark))};
}

