// The built page played in headless Chromium, key by key, as a player plays
// it. The expected screens are the game's texts as the console shows them,
// trailing blanks included; cells nothing was written to do not count.
import assert from 'node:assert/strict';
import {readFileSync} from 'node:fs';
import {after, before, test} from 'node:test';
import {launchChromium} from './chromium.mjs';
import {serveFolder} from './serve.mjs';

// The scripted games the whole-program tests play, read from their one place
// (tests/games/README.md says what each plays): one answer a line.
function script(name) {
  const text = readFileSync(new URL(`../../tests/games/${name}`, import.meta.url), 'utf8');
  return text.split('\n').slice(0, -1);
}

// --- The screen as the game's texts make it -------------------------------

const kBannerMarks = '◎'.repeat(18);
const kPanelMarks = '◎'.repeat(15);
const kBox = '+--------------------+';
const kHeader = '       植物　   　動物A       動物B       動物C';
const kMenu = ['何を増やしますか?', '1…植物、2…動物A、3…動物B、4…動物C、それ以外の数字…何もしない'];
const kStop = 'Stop - Program terminated.';

const date = (year, month, week) => `|${year.padStart(4)}年目${month.padStart(2)}月${week.padStart(2)}週目  |`;
const status = (day, populations) => [kBox, day, kBox, kHeader, populations];
const kStartOfRun = [
  kBannerMarks, '       ぱくぱくだ!!      ver 1.0    ', '目的は動物Cを200匹以上に増やすこと！', kBannerMarks, '',
  ...status('|   1年目 1月 1週目  |', '        200          80          30          10'), ...kMenu,
];
// A report on standard error begins with a line end: at the start of a screen
// line it leaves an empty line above the report.
const report = (number, source, message) => [`run-time error F${number}: ${source}`, `- ${message}`];

// The clearing at turn 19 of the winning script (the whole-program tests
// work it out): 1851, 203, 49, 211, score 13, password KN848880.
const kClearingAtTurn19 = [
  ...status(date('1', '5', '3'), '       1851         203          49         211'),
  '', kPanelMarks, '  　　　　おめでとう！！    ', '         19ターンで終了', '        得点         13',
  '  パスワード　　KN848880  ', kPanelMarks, 'さらに続けますか？（Yes=0,No=any key）',
];

// The high-score page of that clearing, as the browser decodes its bytes.
const kHome = 'http://example.com/~hakoniwa/index.htm';
const kPageOfTurn19 = [
  '<html>', '<head><meta http-equiv="Content-Type"', 'content="text/html; charset=x-sjis"></head>',
  'ハイスコアファイル<br><br>最高得点　         13<br>日数　', '　　   1年目 5月 3週目',
  '<br>パスワード　　KN848880  <br><br>', 'HPで得点ランキングをやっているので見てください。<br>',
  `<a href="${kHome}">`, `${kHome}</a>    <br></html>`,
].map((line) => ` ${line}\r\n`).join('');

// --- Driving the page -------------------------------------------------------

let server;
let chromium;

before(async () => {
  server = await serveFolder(process.env.PAKUPAKU_SITE);
  chromium = await launchChromium();
});

after(async () => {
  await chromium.close();
  await server.close();
});

// A page of its own storage, at the first question of a game; without the
// start-up pause unless `query` says otherwise.
async function openGame(query = '?nopause') {
  const context = await chromium.browser.createBrowserContext();
  const page = await context.newPage();
  await page.goto(server.url + query);
  await untilTheGameWaits(page, 0);
  return page;
}

// Waits until the game asks for more than `reads` reads, or has ended. It
// polls on a timer: a page in a background tab draws no frames to poll on.
async function untilTheGameWaits(page, reads) {
  await page.waitForFunction(
      (before) => run !== null && run.module !== null &&
          (run.status !== null || (run.lines.reads > before && run.lines.waiting !== null)),
      {polling: 50}, reads);
}

// Types the keys of `text`, then `end` (Enter unless told), and waits for the
// game's next read or its end.
async function type(page, text, end = 'Enter') {
  const reads = await page.evaluate(() => run.lines.reads);
  await page.keyboard.type(text);
  await page.keyboard.press(end);
  await untilTheGameWaits(page, reads);
}

async function play(page, lines) {
  for (const line of lines) await type(page, line);
}

// The terminal's lines, once everything written has been shown.
function screen(page) {
  return page.evaluate(async () => {
    await new Promise((shown) => terminal.write('', shown));
    const buffer = terminal.buffer.active;
    const lines = [];
    for (let row = 0; row < buffer.length; row++) lines.push(buffer.getLine(row).translateToString(true));
    while (lines.length > 0 && lines.at(-1) === '') lines.pop();
    return lines;
  });
}

function endStatus(page) {
  return page.evaluate(() => run.status);
}

async function storedFile(page, name) {
  const bytes = await page.evaluate((file) => {
    try {
      return Array.from(run.module.FS.readFile(file));
    } catch {
      return null;
    }
  }, name);
  return bytes && new TextDecoder('shift_jis').decode(Uint8Array.from(bytes));
}

async function reload(page) {
  await page.reload();
  await untilTheGameWaits(page, 0);
}

// --- The cases --------------------------------------------------------------

test('the start of a run shows the banner, the box and the menu, decoded', async () => {
  const page = await openGame('');  // with the start-up pause
  assert.deepEqual(await screen(page), kStartOfRun);
  assert.equal(await endStatus(page), null);
  await page.browserContext().close();
});

test('a lost game ends as on a terminal, and a new game starts without a reload', async () => {
  const page = await openGame();
  await play(page, ['0', '0', '0', '0', '0', 'x']);
  assert.deepEqual(await screen(page), [
    ...kStartOfRun, '0',
    ...status(date('1', '1', '2'), '        186          70          25          11'), ...kMenu, '0',
    ...status(date('1', '1', '3'), '        176          62          20          12'), ...kMenu, '0',
    ...status(date('1', '1', '4'), '        169          57          13          13'), ...kMenu, '0',
    ...status(date('1', '2', '1'), '        164          56           4          14'), ...kMenu, '0',
    ...status(date('1', '2', '2'), '        158          61          -6          15'),
    '', kPanelMarks, '          6ターンで終了', '　　　　  GAME OVER         ', kPanelMarks, 'Hit any key', 'x', kStop,
  ]);
  assert.equal(await endStatus(page), 0);
  assert.equal(await page.$eval('#status', (line) => line.textContent), 'The game has ended (exit status 0).');

  await page.click('#new-game');
  await untilTheGameWaits(page, 0);
  assert.deepEqual(await screen(page), kStartOfRun);
  await page.browserContext().close();
});

test('a won game ends as on a terminal and keeps its best across reloads', async () => {
  const page = await openGame();
  await play(page, [...script('won.txt'), '5']);
  const shown = await screen(page);
  const tail = ['20', ...kClearingAtTurn19, '5', kStop];
  assert.deepEqual(shown.slice(-tail.length), tail);
  assert.deepEqual(shown.slice(0, kStartOfRun.length), kStartOfRun);
  assert.equal(await endStatus(page), 0);

  await reload(page);
  assert.equal(await storedFile(page, 'score.dat'), '          13\r\n');
  assert.equal(await storedFile(page, '最高得点.html'), kPageOfTurn19);

  // A clearing with a lower score, after the reload, leaves both as they are.
  await play(page, [...script('won-later.txt'), '5']);
  assert.ok((await screen(page)).includes('        得点         12'));
  await reload(page);
  assert.equal(await storedFile(page, 'score.dat'), '          13\r\n');
  assert.equal(await storedFile(page, '最高得点.html'), kPageOfTurn19);

  // The stored page opens, and the browser decodes it by its own label.
  await page.click('#score-page-link');
  const frame = await (await page.waitForSelector('#score-page:not([hidden])')).contentFrame();
  await frame.waitForFunction(() => document.readyState === 'complete' && document.body !== null,
                              {polling: 50});
  assert.equal(await frame.evaluate(() => document.characterSet), 'Shift_JIS');
  const text = await frame.evaluate(() => document.body.innerText);
  for (const part of ['ハイスコアファイル', '最高得点　 13', '日数　', '1年目 5月 3週目', 'パスワード　　KN848880',
                      'HPで得点ランキングをやっているので見てください。', kHome]) {
    assert.ok(text.includes(part), `${part} in ${JSON.stringify(text)}`);
  }
  await page.browserContext().close();
});

test('a storage that refuses the save stops the game as a full disk does', async () => {
  const page = await openGame();
  await page.evaluate(() => {
    IDBObjectStore.prototype.put = () => {
      throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
    };
  });
  await play(page, script('won.txt'));
  const full = report(6422, 'CLOSE(score.dat)', 'no space left on the device');
  // The exit steps try the close once more, and it fails again.
  assert.deepEqual((await screen(page)).slice(-7), [...kClearingAtTurn19.slice(-3, -1), ...full, '', ...full]);
  assert.equal(await endStatus(page), 1);
  await reload(page);
  assert.equal(await storedFile(page, 'score.dat'), null);
  await page.browserContext().close();
});

test('a storage that cannot be read is not overwritten by a lower score', async () => {
  const page = await openGame();
  await play(page, [...script('won.txt'), '5']);

  // The same site, its storage refusing to open at the start and only then:
  // the game knows no best, and the storage would take a save.
  const blind = await page.browserContext().newPage();
  await blind.evaluateOnNewDocument(() => {
    const open = IDBFactory.prototype.open;
    IDBFactory.prototype.open = function refuseOnce() {
      IDBFactory.prototype.open = open;
      throw new DOMException('The storage is not available.', 'InvalidStateError');
    };
  });
  await blind.goto(`${server.url}?nopause`);
  await untilTheGameWaits(blind, 0);
  await play(blind, script('won-later.txt'));
  const full = report(6422, 'CLOSE(score.dat)', 'no space left on the device');
  assert.deepEqual((await screen(blind)).slice(-6), [kPanelMarks, ...full, '', ...full]);

  await reload(page);
  assert.equal(await storedFile(page, 'score.dat'), '          13\r\n');
  await page.browserContext().close();
});

test('a word at the menu stops the game with the F6101 report, in the error colour', async () => {
  const page = await openGame();
  await type(page, 'abc');
  const shown = await screen(page);
  assert.deepEqual(shown, [...kStartOfRun, 'abc', '',
                           ...report(6101, 'READ(CON)', 'character not allowed in an integer value')]);
  assert.equal(await endStatus(page), 1);
  // The report is red; the game's dialogue keeps the terminal's own colour.
  const colourOf = (row) => page.evaluate((at) => {
    const cell = terminal.buffer.active.getLine(at).getCell(0);
    return cell.isFgDefault() ? 'default' : cell.getFgColor();
  }, row);
  assert.equal(await colourOf(shown.length - 2), 1);
  assert.equal(await colourOf(kStartOfRun.length - 1), 'default');
  await page.browserContext().close();
});

test('Backspace takes back typed characters before Enter', async () => {
  const page = await openGame();
  await page.keyboard.type('12');
  await page.keyboard.press('Backspace');
  await page.keyboard.press('Backspace');
  await type(page, '4');
  await type(page, '25');  // above animal C's 20: the prompt comes again
  await page.keyboard.type('3');
  await page.keyboard.press('Backspace');
  await type(page, '0');
  assert.deepEqual((await screen(page)).slice(kStartOfRun.length),
                   ['4', 'いくつ増やしますか?（1～20、0…戻る）', '25', 'いくつ増やしますか?（1～20、0…戻る）', '0',
                    ...kMenu]);
  await page.browserContext().close();
});

test('the ends of a typed line: its length, Ctrl+D and Ctrl+C', async () => {
  const cases = [
    // 130 bytes before the line end are one line; 131 are too many.
    {keys: '0'.repeat(130), end: 'Enter', last: [date('1', '1', '2')], status: null},
    {keys: '0'.repeat(131), end: 'Enter',
     last: ['', ...report(6407, 'READ(CON)', 'input line longer than the console buffer')], status: 1},
    {keys: '', end: 'Control+D', last: ['', ...report(6501, 'READ(CON)', 'end of input')], status: 1},
    {keys: '12', end: 'Control+C', last: [...kMenu, '12^C'], status: 130},
  ];
  for (const {keys, end, last, status: ending} of cases) {
    const page = await openGame();
    if (end.startsWith('Control+')) {
      await page.keyboard.type(keys);
      await page.keyboard.down('Control');
      await page.keyboard.press(end.slice('Control+'.length).toLowerCase());
      await page.keyboard.up('Control');
      await page.waitForFunction(() => run.status !== null, {polling: 50});
    } else {
      await type(page, keys, end);
    }
    const shown = await screen(page);
    assert.deepEqual(ending === null ? shown.slice(kStartOfRun.length + 3, kStartOfRun.length + 4) : shown.slice(-last.length),
                     last, keys);
    assert.equal(await endStatus(page), ending, keys);
    await page.browserContext().close();
  }
});

test('the Check a score form gives the verdicts of the command line, beside a game', async () => {
  const page = await openGame();
  // Passwords worked by hand in the password tests: 13 KN848880, 1,000,013 KP848880.
  const cases = [
    ['13', 'KN848880', 0, 'score 13, password KN848880: match'],
    ['13', 'kn848880  ', 0, 'score 13, password KN848880: match'],
    ['13', 'KN848881', 1, 'score 13, password KN848881: no match'],
    ['1000013', 'KP848880', 0, 'score 1000013, password KP848880: match (the password holds only ' +
     "the score's remainders by 10 and by 7 and its six low digits; the digits above them are not checked)"],
    ['13', 'KN84888', 2, 'the password "KN84888" is not eight characters'],
    ['-1', 'KN848880', 2, 'the score "-1" is not a whole number from 0 to 2147483647'],
  ];
  for (const [score, password, status, line] of cases) {
    await page.evaluate((typed) => {
      const form = document.getElementById('score-check');
      form.elements.score.value = typed.score;
      form.elements.password.value = typed.password;
      delete document.getElementById('score-check-verdict').dataset.status;
    }, {score, password});
    await page.click('#score-check button');
    await page.waitForFunction(() => 'status' in document.getElementById('score-check-verdict').dataset,
                               {polling: 50});
    const verdict = await page.$eval('#score-check-verdict', (shown) => [shown.dataset.status, shown.textContent]);
    assert.deepEqual(verdict, [String(status), line], `${score} ${password}`);
  }
  // The form's own instance of the game never ran it: the game on the page is
  // where it was, and nothing reached its terminal.
  assert.equal(await endStatus(page), null);
  assert.deepEqual(await screen(page), kStartOfRun);
  await page.browserContext().close();
});
