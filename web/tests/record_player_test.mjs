// The input of a watched game, under node's test runner: a record read into
// the lines its game read, and those lines handed to the game's reads as the
// controls ask.
import assert from 'node:assert/strict';
import {test} from 'node:test';
import {inputOfRecord, linesOf, RecordPlayer, WatchFailure} from '../record_player.js';

const bytes = (text) => Uint8Array.from(Buffer.from(text, 'latin1'));
const text = (array) => Buffer.from(array).toString('latin1');
const kMark = 'pakupaku record 1 ';
const kRule = '+----+';

test('a record\'s input is what follows its header line, in the lines the game read', () => {
  const record = Buffer.from('pakupaku record 1 terminal\n1\r\n250\r\n5').toString('base64');
  const input = inputOfRecord(record, kMark);
  assert.equal(text(input), '1\r\n250\r\n5');
  const cases = [
    ['1\r\n250\r\n', ['1\r\n', '250\r\n']],
    ['1\n\n2', ['1\n', '\n', '2']],
    ['', []],
  ];
  for (const [given, lines] of cases) assert.deepEqual(linesOf(bytes(given)).map(text), lines, given);
});

test('what is not a record of this game is refused in words', () => {
  const cases = [
    ['not base64 at all!', /not base64/],
    [Buffer.from('another game 1 terminal\n1\r\n').toString('base64'), /not a record of the game/],
    [Buffer.from('pakupaku record 2 terminal\n1\r\n').toString('base64'), /not a record of the game/],
    [Buffer.from('pakupaku record 1 terminal').toString('base64'), /not a record of the game/],
  ];
  for (const [record, words] of cases) {
    assert.throws(() => inputOfRecord(record, kMark), (error) => error instanceof WatchFailure && words.test(error.message));
  }
});

// A player of `lines` going straight to the end, with what it echoed.
function player(lines, mode = 'end') {
  const echoed = [];
  const made = new RecordPlayer(lines.map(bytes), {echo: (shown) => echoed.push(shown), weekMark: kRule});
  made.mode = mode;
  return {player: made, echoed};
}

test('each read takes the next line, as typed, and the record\'s end ends the input', async () => {
  const {player: played, echoed} = player(['1\r\n', `${'x'.repeat(140)}\r\n`, '5\n']);
  const reads = [];
  for (let at = 0; at < 5; at++) reads.push(text(await played.read(132)));
  // A line longer than a read goes on in the next one.
  assert.deepEqual(reads, ['1\r\n', 'x'.repeat(132), `${'x'.repeat(8)}\r\n`, '5\n', '']);
  assert.deepEqual(echoed, ['1\r\n', 'x'.repeat(132), `${'x'.repeat(8)}\r\n`, '5\r\n']);
  assert.equal(played.finished, true);
});

test('a week on plays until the next status screen, then waits', async () => {
  const {player: played} = player(['1\r\n', '250\r\n', '2\r\n'], 'paused');
  const first = played.read(132);
  let settled = false;
  first.then(() => {
    settled = true;
  });
  await new Promise((later) => setImmediate(later));
  assert.equal(settled, false, 'paused, nothing is typed');
  played.week();
  assert.equal(text(await first), '1\r\n');
  played.shown('amount?');
  assert.equal(text(await played.read(132)), '250\r\n');
  played.shown(`\r\n${kRule.slice(0, 3)}`);
  played.shown(`${kRule.slice(3)}\r\n| week 2 |`);
  // The rule came in two writes; the week is over at the next read.
  const held = played.read(132);
  held.then(() => {
    settled = true;
  });
  settled = false;
  await new Promise((later) => setImmediate(later));
  assert.equal(settled, false);
  assert.equal(played.mode, 'paused');
  played.toEnd();
  assert.equal(text(await held), '2\r\n');
});
