// The line discipline alone, under node's test runner: what each key echoes
// and which bytes the game reads.
import assert from 'node:assert/strict';
import {test} from 'node:test';
import {LineDiscipline} from '../line_discipline.js';

// A discipline on a terminal 80 columns wide whose cursor stands at `column`
// before the first character; `echoed` collects what it shows.
function discipline(column = 0) {
  const made = {echoed: ''};
  made.lines = new LineDiscipline({echo: (text) => (made.echoed += text), column: () => column});
  return made;
}

// The lines the game would read, each as bytes.
async function delivered(lines) {
  const read = [];
  while (lines.lines.length > 0) read.push([...(await lines.read(200))]);
  return read;
}

const bytes = (text) => [...Buffer.from(text, 'latin1')];

test('keys give the echo and the bytes a console gives', async () => {
  const cases = [
    {keys: '12\r', echo: '12\r\n', lines: [bytes('12\r\n')]},
    {keys: '12\x7f3\r', echo: '12\b\x1b[1X3\r\n', lines: [bytes('13\r\n')]},
    {keys: '\x7f\r', echo: '\r\n', lines: [bytes('\r\n')], what: 'Backspace at an empty line'},
    {keys: '◎…\r', echo: '◎…\r\n', lines: [[0x81, 0x9d, 0x81, 0x63, 13, 10]]},
    {keys: '2植\x7f\r', echo: '2植\b\b\x1b[2X\r\n', lines: [bytes('2\r\n')], what: 'two cells back'},
    {keys: '2ｱ\x7f\r', echo: '2ｱ\b\x1b[1X\r\n', lines: [bytes('2\r\n')], what: 'one cell back'},
    {keys: '2한\r', echo: '2한\r\n', lines: [bytes('2?\r\n')], what: 'outside Shift-JIS'},
    {keys: '2한\x7f\r', echo: '2한\b\b\x1b[2X\r\n', lines: [bytes('2\r\n')], what: 'its usual two cells back'},
    {keys: '1\r2\n', echo: '1\r\n2\r\n', lines: [bytes('1\r\n'), bytes('2\r\n')]},
    {keys: ['\x1b[A', '1\x01\r'], echo: '1\r\n', lines: [bytes('1\r\n')], what: 'cursor keys and controls'},
    {keys: '2\t9\r', echo: '2\t9\r\n', lines: [bytes('2\t9\r\n')], what: 'a tab stays in the line'},
    {keys: '2\t\x7f\r', echo: `2\t${'\b'.repeat(7)}\x1b[7X\r\n`, lines: [bytes('2\r\n')],
     what: 'Backspace takes a tab back by the seven cells it took'},
    {keys: '\x1a\r', echo: '^Z\r\n', lines: [[0x1a, 13, 10]], what: 'Ctrl+Z then Enter'},
    {keys: '1\x1a\x7f\r', echo: '1^Z\b\b\x1b[2X\r\n', lines: [bytes('1\r\n')], what: 'Ctrl+Z taken back'},
    {keys: '\x04', echo: '', lines: [[]], what: 'Ctrl+D at an empty line ends the input'},
    {keys: '1\x04\r', echo: '1\r\n', lines: [bytes('1\r\n')], what: 'Ctrl+D after a character'},
  ];
  for (const {keys, echo, lines, what = JSON.stringify(keys)} of cases) {
    const made = discipline();
    // The terminal sends a cursor key's sequence on its own.
    for (const chunk of [keys].flat()) assert.equal(made.lines.feed(chunk), false, what);
    assert.equal(made.echoed, echo, what);
    assert.deepEqual(await delivered(made.lines), lines, what);
  }
});

test('a tab takes the cells to the next tab stop from where it starts', () => {
  const cases = [
    {column: 0, keys: '\t\x7f', back: 8},
    {column: 5, keys: '\t\x7f', back: 3},
    {column: 5, keys: 'ab\t\x7f', back: 1},
    {column: 75, keys: '\t\x7f', back: 4, what: 'past the last stop, to the right margin'},
    {column: 79, keys: '\t\x7f', back: 0, what: 'at the right margin'},
  ];
  for (const {column, keys, back, what = `${JSON.stringify(keys)} from column ${column}`} of cases) {
    const made = discipline(column);
    made.lines.feed(keys);
    assert.ok(made.echoed.endsWith(back === 0 ? '\t' : `\t${'\b'.repeat(back)}\x1b[${back}X`), what);
  }
});

test('Ctrl+C interrupts, and says so on the screen', () => {
  const made = discipline();
  assert.equal(made.lines.feed('12\x03'), true);
  assert.equal(made.echoed, '12^C\r\n');
});

test('Backspace at a row end and across a wrapped row', () => {
  // From column 78, "a" and "b" fill the row: the cursor waits at its end,
  // where moving back one cell would land two cells back.
  const atEnd = discipline(78);
  atEnd.lines.feed('ab\x7f');
  assert.equal(atEnd.echoed, 'ab\x1b[80G\x1b[1X');
  const wide = discipline(78);
  wide.lines.feed('植\x7f');
  assert.equal(wide.echoed, '植\x1b[79G\x1b[2X');
  // "c" begins the next row; taking back "c" and then "b" moves back plainly,
  // over the row's start.
  const across = discipline(78);
  across.lines.feed('abc\x7f\x7f');
  assert.equal(across.echoed, 'abc\b\x1b[1X\b\x1b[1X');
});

test('a read takes at most its capacity, the rest of the line comes next', async () => {
  const {lines} = discipline();
  lines.feed('12345\r');
  assert.deepEqual([...(await lines.read(3))], bytes('123'));
  assert.deepEqual([...(await lines.read(3))], bytes('45\r'));
  assert.deepEqual([...(await lines.read(3))], bytes('\n'));
  // A read before the line is typed waits for it.
  const waiting = lines.read(10);
  lines.feed('7\r');
  assert.deepEqual([...(await waiting)], bytes('7\r\n'));
  assert.equal(lines.reads, 4);
});
