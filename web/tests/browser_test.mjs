// The built page played in headless Chromium or Firefox (PAKUPAKU_BROWSER),
// key by key, as a player plays it. The expected screens are the scripted
// games' (tests/games/screens.txt) with the game's texts, as the console shows
// them, trailing blanks included; cells nothing was written to do not count.
import assert from 'node:assert/strict';
import {after, afterEach, before, test} from 'node:test';
import {browserName, launchBrowser} from './browser.mjs';
import {violations, watchContentPolicy} from './content_policy.mjs';
import {endStatus, kStoredLayout, openPage, play, recordOfLines, reload, screen, script,
        storedText as storedFile, type, untilTheGameWaits} from './driving.mjs';
import {startRankingServer, withRankingServer} from './ranking_server.mjs';
import {RankingStandIn} from './ranking_stand_in.mjs';
import {gameNames, screenLines, texts} from './screens.mjs';
import {serveFolder} from './serve.mjs';

// --- The screen as the game's texts make it -------------------------------

const kMenu = [texts.kMenuQuestion, texts.kMenuChoices];
const kStop = 'Stop - Program terminated.';

const date = (year, month, week) =>
  `|${year.padStart(4)}${texts.kYearSuffix}${month.padStart(2)}${texts.kMonthSuffix}` +
  `${week.padStart(2)}${texts.kWeekSuffix}${texts.kBoxRightEdge}`;
const kStartOfRun = screenLines('start');
// A report on standard error begins with a line end: at the start of a screen
// line it leaves an empty line above the report.
const report = (number, source, message) => [`run-time error F${number}: ${source}`, `- ${message}`];

// The clearing at turn 19 of the winning script: 1851, 203, 49, 211, score
// 13, password KN848880.
const kClearingAtTurn19 = screenLines('won-cleared');

// The high-score page of that clearing, as the browser decodes its bytes.
const kHome = gameNames.homeAddress;
const kPageOfTurn19 = [
  texts.kPageHtml, texts.kPageHead, texts.kPageContent,
  `${texts.kPageScoreLabel}         13${texts.kPageDaysLabel}`,
  `${texts.kPageDateIndent}   1${texts.kYearSuffix} 5${texts.kMonthSuffix} 3${texts.kWeekSuffix}`,
  `${texts.kPagePasswordLabel}KN848880  ${texts.kPageBreaks}`, texts.kPageRanking,
  texts.kPageHomeLinkStart, texts.kPageHomeLinkEndClearing,
].map((line) => ` ${line}\r\n`).join('');

// --- Driving the page -------------------------------------------------------

let server;
let browser;

before(async () => {
  server = await serveFolder(process.env.PAKUPAKU_SITE);
  browser = await launchBrowser();
});

after(async () => {
  await browser.close();
  await server.close();
});

afterEach(() => {
  assert.deepEqual(violations.splice(0), []);
});

// A page of its own storage, at the first question of a game; without the
// start-up pause unless `query` says otherwise.
function openGame(query = '?nopause') {
  return openPage(browser, server.url + query);
}

// The names of the databases the page's origin has.
function databaseNames(page) {
  return page.evaluate(async () => (await indexedDB.databases()).map(({name}) => name));
}

// Puts `records` ([key, record] pairs) into the page's storage in the layout
// earlier builds kept their files in: one object store indexed on
// "timestamp", each record keyed by the file's path, its contents given here
// as a string of byte values.
function storeAsEarlierBuilds(page, records) {
  return page.evaluate((layout, given) => new Promise((stored, failed) => {
    const opening = indexedDB.open(layout.database, layout.version);
    opening.onupgradeneeded = () => {
      opening.result.createObjectStore(layout.store).createIndex(layout.index, 'timestamp', {unique: false});
    };
    opening.onerror = () => failed(opening.error);
    opening.onsuccess = () => {
      const database = opening.result;
      const transaction = database.transaction(layout.store, 'readwrite');
      for (const [key, {timestamp, mode, contents}] of given) {
        const record = {timestamp: new Date(timestamp), mode};
        if (contents !== undefined) record.contents = Uint8Array.from(contents, (byte) => byte.charCodeAt(0));
        transaction.objectStore(layout.store).put(record, key);
      }
      transaction.oncomplete = () => {
        database.close();
        stored();
      };
      transaction.onabort = () => failed(transaction.error);
    };
  }), kStoredLayout, records);
}

// The words of the page's notice, or null when it shows none.
function notice(page) {
  return page.$eval('#notice', (shown) => (shown.hidden ? null : shown.textContent.replace(/\s+/g, ' ').trim()));
}

// --- The cases --------------------------------------------------------------

test('the start of a run shows the banner, the box and the menu, decoded', async () => {
  const page = await openGame('');  // with the start-up pause
  assert.deepEqual(await screen(page), kStartOfRun);
  assert.equal(await endStatus(page), null);
  // How to play joins the page once the first screen is drawn.
  await page.waitForSelector('#how-to-play h2');
  assert.match(await page.$eval('#how-to-play h2', (heading) => heading.textContent), /^How to play/);
  await page.browserContext().close();
});

test('a lost game ends as on a terminal, and a new game starts without a reload', async () => {
  const page = await openGame();
  await play(page, script('lost.txt'));
  assert.deepEqual(await screen(page), [...kStartOfRun, ...screenLines('lost'), kStop]);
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
  assert.equal(await storedFile(page, gameNames.pageFileName), kPageOfTurn19);

  // A clearing with a lower score, after the reload, leaves both as they are.
  await play(page, [...script('won-later.txt'), '5']);
  assert.ok((await screen(page)).includes(`${texts.kScoreLabel}         12`));
  await reload(page);
  assert.equal(await storedFile(page, 'score.dat'), '          13\r\n');
  assert.equal(await storedFile(page, gameNames.pageFileName), kPageOfTurn19);

  // The stored page opens, and the browser decodes it by its own label.
  await page.click('#score-page-button');
  await page.waitForSelector('#score-page:not([hidden])');
  // The frame runs no script, so the page reads it from outside.
  await page.waitForFunction(() => {
    const shown = document.getElementById('score-page').contentDocument;
    return shown !== null && shown.readyState === 'complete' && shown.links.length > 0 &&
        shown.links[0].target === '_blank';
  }, {polling: 50});
  const stored = await page.$eval('#score-page', (frame) => ({
    sandbox: frame.getAttribute('sandbox'),
    characterSet: frame.contentDocument.characterSet,
    text: frame.contentDocument.body.innerText,
    links: Array.from(frame.contentDocument.links, (link) => [link.href, link.target]),
  }));
  assert.ok(!stored.sandbox.split(' ').includes('allow-scripts'), stored.sandbox);
  assert.equal(stored.characterSet, 'Shift_JIS');
  // The words of a text between its line breaks, as the browser shows them.
  const pieces = (text) => text.split('<br>').filter((piece) => piece !== '');
  for (const part of [...pieces(texts.kPageScoreLabel), `${pieces(texts.kPageScoreLabel).at(-1)} 13`,
                      ...pieces(texts.kPageDaysLabel),
                      `1${texts.kYearSuffix} 5${texts.kMonthSuffix} 3${texts.kWeekSuffix}`,
                      `${pieces(texts.kPagePasswordLabel).at(-1)}KN848880`, ...pieces(texts.kPageRanking),
                      kHome]) {
    assert.ok(stored.text.includes(part), `${part} in ${JSON.stringify(stored.text)}`);
  }
  assert.deepEqual(stored.links, [[kHome, '_blank']]);
  // The focus is back on the terminal: the game there takes keys at once.
  await type(page, '0');
  assert.ok((await screen(page)).includes(date('1', '1', '2')));
  await page.browserContext().close();
});

test('a storage that refuses the save stops the game as a full disk does', async () => {
  const refusals = [
    {how: 'a write that throws', refuse: () => {
      IDBObjectStore.prototype.put = () => {
        throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
      };
    }},
    // Every write taken, then the whole transaction given up.
    {how: 'a transaction that aborts', refuse: () => {
      const transaction = IDBDatabase.prototype.transaction;
      IDBDatabase.prototype.transaction = function abortedAfterItsWrites(...given) {
        const made = transaction.apply(this, given);
        if (given[1] === 'readwrite') queueMicrotask(() => made.abort());
        return made;
      };
    }},
  ];
  for (const {how, refuse} of refusals) {
    const page = await openGame();
    await page.evaluate(refuse);
    await play(page, script('won.txt'));
    const full = report(6422, 'CLOSE(score.dat)', 'no space left on the device');
    // The exit steps try the close once more, and it fails again.
    assert.deepEqual((await screen(page)).slice(-7), [...kClearingAtTurn19.slice(-3, -1), ...full, '', ...full], how);
    assert.equal(await endStatus(page), 1, how);
    assert.match(await notice(page), /storage refused to keep the score/, how);
    await reload(page);
    assert.equal(await storedFile(page, 'score.dat'), null, how);
    await page.browserContext().close();
  }
});

test('a high-score page the storage refused is neither shown nor saved as a file', async () => {
  const page = await openGame();
  // The score is kept; the page that goes with it is refused.
  await page.evaluate((name) => {
    const put = IDBObjectStore.prototype.put;
    IDBObjectStore.prototype.put = function refusingThePage(record, key) {
      if (String(key).endsWith(`/${name}`)) {
        throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
      }
      return put.call(this, record, key);
    };
  }, gameNames.pageFileName);
  await play(page, script('won.txt'));
  assert.equal(await endStatus(page), 1);
  assert.equal(await storedFile(page, 'score.dat'), '          13\r\n');
  const kNoPage = 'No high-score page has been saved yet.';
  await page.click('#score-page-button');
  await page.waitForFunction((words) => document.getElementById('status').textContent === words,
                             {polling: 50}, kNoPage);
  assert.equal(await page.$eval('#score-page', (frame) => frame.hidden), true);
  await page.click('#save-score-page');
  await page.waitForFunction((words) => document.getElementById('storage-note').textContent === words,
                             {polling: 50}, kNoPage);
  await page.browserContext().close();
});

test('a best kept by an earlier build of the page is read, and a lower score leaves it', async () => {
  const context = await browser.browser.createBrowserContext();
  const page = await context.newPage();
  await watchContentPolicy(page);
  // A file of the site, to reach its storage before the page first runs.
  await page.goto(server.url + 'page.css');
  // A best of 20: a blank, 20 right-justified in 11 columns, the line end.
  const kBestOf20 = '          20\r\n';
  const kFile = 0o100666;
  const kDirectory = 0o40777;
  await storeAsEarlierBuilds(page, [
    [`${kStoredLayout.database}/score.dat`, {timestamp: Date.UTC(2024, 0, 2), mode: kFile, contents: kBestOf20}],
    [`${kStoredLayout.database}/old`, {timestamp: Date.UTC(2024, 0, 1), mode: kDirectory}],
  ]);
  await page.goto(`${server.url}?nopause`);
  await untilTheGameWaits(page, 0);
  assert.equal(await notice(page), null);
  await play(page, [...script('won.txt'), '5']);
  assert.deepEqual((await screen(page)).slice(-4), [...kClearingAtTurn19.slice(-2), '5', kStop]);
  assert.equal(await endStatus(page), 0);
  // The 13 is below the best the run read: neither the score nor the page is saved.
  await reload(page);
  assert.equal(await storedFile(page, 'score.dat'), kBestOf20);
  assert.equal(await storedFile(page, gameNames.pageFileName), null);
  await context.close();
});

test('the storage is made by the first save, not by a visit that saves nothing', async () => {
  const page = await openGame();
  await play(page, script('lost.txt'));
  assert.equal(await endStatus(page), 0);
  // Asking for the stored high-score page reads the storage and finds none.
  await page.click('#save-score-page');
  await page.waitForFunction(() => document.getElementById('storage-note').textContent !== '', {polling: 50});
  assert.equal(await page.$eval('#storage-note', (note) => note.textContent), 'No high-score page has been saved yet.');
  await reload(page);
  assert.deepEqual(await databaseNames(page), []);

  await play(page, [...script('won.txt'), '5']);
  assert.deepEqual(await databaseNames(page), [kStoredLayout.database]);
  await reload(page);
  assert.equal(await storedFile(page, 'score.dat'), '          13\r\n');
  await page.browserContext().close();
});

test('a storage that cannot be read is not overwritten by a lower score', async () => {
  const page = await openGame();
  await play(page, [...script('won.txt'), '5']);

  // The same site, its storage refusing to open at the start and only then:
  // the game knows no best, and the storage would take a save.
  const blind = await page.browserContext().newPage();
  await watchContentPolicy(blind);
  await blind.evaluateOnNewDocument(() => {
    const open = IDBFactory.prototype.open;
    IDBFactory.prototype.open = function refuseOnce() {
      IDBFactory.prototype.open = open;
      throw new DOMException('The storage is not available.', 'InvalidStateError');
    };
  });
  await blind.goto(`${server.url}?nopause`);
  await untilTheGameWaits(blind, 0);
  assert.match(await notice(blind), /storage for this page could not be opened.*Try again/);
  await play(blind, script('won-later.txt'));
  const full = report(6422, 'CLOSE(score.dat)', 'no space left on the device');
  assert.deepEqual((await screen(blind)).slice(-6), [texts.kPanelMarks, ...full, '', ...full]);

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
    const cell = pakupaku.terminal.buffer.active.getLine(at).getCell(0);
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
                   ['4', texts.kAmountPromptAnimalC, '25', texts.kAmountPromptAnimalC, '0', ...kMenu]);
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
      await page.waitForFunction(() => pakupaku.run.status !== null, {polling: 50});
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
  // Passwords worked by hand in the password tests: 13 KN848880, 1,000,013
  // KP848880. The verdicts' words are the score check's own, checked by its
  // unit tests; here the form gives the command line's status and one line.
  const cases = [
    ['13', 'KN848880', 0],
    ['13', 'kn848880  ', 0],
    ['13', 'KN848881', 1],
    ['1000013', 'KP848880', 0],
    ['13', 'KN84888', 2],
    ['-1', 'KN848880', 2],
  ];
  for (const [score, password, status] of cases) {
    await page.evaluate((typed) => {
      const form = document.getElementById('score-check');
      form.elements.score.value = typed.score;
      form.elements.password.value = typed.password;
      delete document.getElementById('score-check-verdict').dataset.status;
    }, {score, password});
    await page.click('#score-check button');
    await page.waitForFunction(() => 'status' in document.getElementById('score-check-verdict').dataset,
                               {polling: 50});
    const [shownStatus, line] =
        await page.$eval('#score-check-verdict', (shown) => [shown.dataset.status, shown.textContent]);
    assert.equal(shownStatus, String(status), `${score} ${password}`);
    assert.match(line, /^[^\n]+$/, `${score} ${password}`);
  }
  // The form's own instance of the game never ran it: the game on the page is
  // where it was, and nothing reached its terminal.
  assert.equal(await endStatus(page), null);
  assert.deepEqual(await screen(page), kStartOfRun);
  await page.browserContext().close();
});

// --- What the player sees -----------------------------------------------------

// The characters of a screen row with the cells each takes.
function cellsOfRow(page, row) {
  return page.evaluate((at) => {
    const line = pakupaku.terminal.buffer.active.getLine(at);
    const cells = [];
    for (let column = 0; column < line.length; column++) {
      const cell = line.getCell(column);
      if (cell.getWidth() > 0 && cell.getChars() !== '') cells.push([cell.getChars(), cell.getWidth()]);
    }
    return cells;
  }, row);
}

const totalCells = (cells) => cells.reduce((sum, [, width]) => sum + width, 0);

test('the banner, a panel and the menu take as many cells as they have Shift-JIS bytes', async () => {
  const page = await openGame();
  await play(page, ['0', '0', '0', '0', '0']);
  const shown = await screen(page);
  const banner = await cellsOfRow(page, 0);
  const panel = await cellsOfRow(page, shown.indexOf(texts.kPanelMarks));
  const menu = await cellsOfRow(page, kStartOfRun.length - 1);
  // 18 and 15 two-byte marks; the menu line is 65 bytes, its digits and
  // letters one each, every other character two.
  assert.deepEqual(banner, Array(18).fill(['◎', 2]));
  assert.deepEqual(panel, Array(15).fill(['◎', 2]));
  assert.equal(totalCells(menu), 65);
  for (const [character, width] of menu) assert.equal(width, /[0-9A-C]/.test(character) ? 1 : 2, character);
  // The panel's marks reach as far as the banner's text line is long.
  assert.equal(totalCells(await cellsOfRow(page, 1)), 36);
  await page.browserContext().close();
});

test('Backspace leaves the screen as the line the game reads', async () => {
  const cases = [
    {typed: '2植', what: 'a two-cell character'},
    {typed: '2ｱ', what: 'a one-cell character'},
    {typed: '2◎', what: 'a two-byte symbol'},
    {typed: '2한', what: 'a character outside Shift-JIS, which the game reads as "?"'},
  ];
  for (const {typed, what} of cases) {
    const page = await openGame();
    const row = kStartOfRun.length;
    await page.keyboard.type(typed);
    assert.equal((await screen(page))[row], typed, what);
    await page.keyboard.press('Backspace');
    assert.equal((await screen(page))[row], '2', what);
    await type(page, '');  // the game reads "2": the amount for animal A comes next
    assert.deepEqual((await screen(page)).slice(row), ['2', texts.kAmountPromptAnimalA], what);
    await page.browserContext().close();
  }
});

test('Backspace at the end of a row and back over a wrapped row', async () => {
  const page = await openGame();
  const row = kStartOfRun.length;
  // 80 characters fill the row; the 81st begins the next.
  await page.keyboard.type('0'.repeat(81));
  assert.deepEqual((await screen(page)).slice(row), ['0'.repeat(80), '0']);
  for (let back = 0; back < 3; back++) await page.keyboard.press('Backspace');
  assert.deepEqual((await screen(page)).slice(row), ['0'.repeat(78)]);
  await page.keyboard.type('12');  // the cursor stands where the line ends
  assert.deepEqual((await screen(page)).slice(row), ['0'.repeat(78) + '12']);
  await page.keyboard.press('Backspace');
  assert.deepEqual((await screen(page)).slice(row), ['0'.repeat(78) + '1']);
  // The 80th character leaves the cursor waiting at the row's end.
  await page.keyboard.type('0');
  await page.keyboard.press('Backspace');
  assert.deepEqual((await screen(page)).slice(row), ['0'.repeat(78) + '1']);
  await page.keyboard.type('23');
  assert.deepEqual((await screen(page)).slice(row), ['0'.repeat(78) + '12', '3']);
  await page.browserContext().close();
});

test('the high-score frame takes no space before a page is shown', async () => {
  const page = await openGame();
  const frame = () => page.evaluate(() => {
    const shown = document.getElementById('score-page');
    if (!shown) return null;
    const box = shown.getBoundingClientRect();
    return {height: box.height, display: getComputedStyle(shown).display};
  });
  assert.equal(await frame(), null);
  // Asked for with no page stored, it stays out of sight. The frame is made
  // once the storage has answered that no page is kept.
  await page.click('#score-page-button');
  await page.waitForFunction(() => document.getElementById('score-page') !== null, {polling: 50});
  assert.deepEqual(await frame(), {height: 0, display: 'none'});
  await page.browserContext().close();
});

test('an Enter held across the end of a game does not start the next one', async () => {
  const page = await openGame();
  await play(page, ['0', '0', '0', '0', '0']);
  await page.keyboard.type('x');
  await page.keyboard.down('Enter');  // answers "Hit any key"
  await page.waitForFunction(() => pakupaku.run.status !== null, {polling: 50});
  for (let repeat = 0; repeat < 3; repeat++) await page.keyboard.down('Enter');
  await page.keyboard.up('Enter');
  assert.equal((await screen(page)).at(-1), kStop);
  assert.equal(await endStatus(page), 0);
  assert.equal(await page.evaluate(() => document.activeElement === pakupaku.terminal.textarea), true);
  // Shift+Tab leaves the terminal for "New game", and Enter there starts one.
  await page.keyboard.down('Shift');
  await page.keyboard.press('Tab');
  await page.keyboard.up('Shift');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'new-game');
  await page.keyboard.press('Enter');
  await untilTheGameWaits(page, 0);
  assert.deepEqual(await screen(page), kStartOfRun);
  assert.equal(await page.evaluate(() => document.activeElement === pakupaku.terminal.textarea), true);
  await page.browserContext().close();
});

test('Ctrl+C with text selected copies it, and the game goes on', async () => {
  const page = await openGame();
  await page.evaluate(() => {
    document.addEventListener('copy', (event) => {
      window.copied = event.clipboardData.getData('text/plain');
    });
    pakupaku.terminal.select(7, 1, 12);  // the title in the banner's second line
  });
  await page.keyboard.down('Control');
  await page.keyboard.press('c');
  await page.keyboard.up('Control');
  await page.waitForFunction(() => window.copied !== undefined, {polling: 50});
  assert.equal(await page.evaluate(() => window.copied), texts.kBannerTitle.trim().split(' ')[0]);
  assert.equal(await endStatus(page), null);
  await type(page, '0');
  assert.ok((await screen(page)).includes(date('1', '1', '2')));
  await page.browserContext().close();
});

test('a game that cannot be loaded is said in words, with a way to try again', async () => {
  const flipped = (bytes) => {
    const changed = Buffer.from(bytes);
    changed[changed.length - 1] ^= 1;
    return changed;
  };
  const missing = () => null;
  const cases = [
    {path: '/pakupaku.wasm', change: missing, words: /could not be fetched: the server answered 404 Not Found/},
    {path: '/pakupaku.wasm', change: (bytes) => bytes.subarray(0, 1000),
     words: /arrived cut short: 1000 of its \d+ bytes/},
    {path: '/pakupaku.wasm', change: flipped, words: /comes from another build than this page/},
    {path: '/pakupaku.js', change: missing, words: /^The game's script \(pakupaku\.js\) could not be loaded\. Try again$/},
    {path: '/xterm.js', change: missing, words: /^The terminal \(xterm\.js\) could not be loaded\. Try again$/},
  ];
  for (const {path, change, words} of cases) {
    server.alter(path, change);
    const context = await browser.browser.createBrowserContext();
    const page = await context.newPage();
    await watchContentPolicy(page);
    await page.goto(server.url);
    await page.waitForSelector('#notice:not([hidden])');
    assert.match(await notice(page), words, path);
    assert.equal(await page.$eval('#notice-action', (button) => button.textContent), 'Try again', path);
    server.alter(path, null);
    await Promise.all([page.waitForNavigation(), page.click('#notice-action')]);
    await untilTheGameWaits(page, 0);
    assert.deepEqual(await screen(page), kStartOfRun, path);
    assert.equal(await notice(page), null, path);
    await type(page, '0');
    assert.ok((await screen(page)).includes(date('1', '1', '2')), path);
    await context.close();
  }
});

test('a phone shows all 80 columns in both orientations, and its keypad alone plays a game', async () => {
  const page = await openGame();
  // Loaded at each size, and turned from one to the next.
  const sizes = [{width: 360, height: 740}, {width: 844, height: 390}, {width: 390, height: 844}];
  for (const [index, size] of sizes.entries()) {
    await page.setViewport({...size, hasTouch: true, isMobile: true});
    if (index === 0) {
      await page.reload();
      await untilTheGameWaits(page, 0);
    }
    await page.waitForFunction((width) => {
      const screenBox = pakupaku.terminal.element.querySelector('.xterm-screen').getBoundingClientRect();
      const keypad = document.getElementById('keypad').getBoundingClientRect();
      // The keypad is there on a touch screen or a narrow one (a driver that
      // cannot make a touch screen gives a narrow one only), and in sight.
      const keypadWanted = matchMedia('(pointer: coarse), (max-width: 40rem)').matches;
      return document.documentElement.scrollWidth <= width && screenBox.left >= 0 && screenBox.right <= width &&
          (keypad.height > 0) === keypadWanted && keypad.bottom <= innerHeight;
    }, {polling: 50, timeout: 5000}, size.width);
  }
  // A touch screen keeps the system keyboard down; the keypad types.
  assert.equal(await page.evaluate(() => pakupaku.terminal.textarea.getAttribute('inputmode') ===
                                         (matchMedia('(pointer: coarse)').matches ? 'none' : null)), true);
  const tap = async (key) => {
    const reads = await page.evaluate(() => pakupaku.run.lines.reads);
    await page.tap(key === 'Enter' ? '#key-enter' : key === 'Backspace' ? '#key-backspace' : `#keypad button[data-keys="${key}"]`);
    if (key === 'Enter') await untilTheGameWaits(page, reads);
  };
  const keys = ['0', 'Enter', '0', 'Enter', '0', 'Enter', '0', 'Enter', '1', 'Backspace', '0', 'Enter', '7', 'Enter'];
  for (const key of keys) await tap(key);
  const shown = await screen(page);
  assert.deepEqual(shown.slice(-3), ['Hit any key', '7', kStop]);
  assert.equal(await endStatus(page), 0);
  await page.browserContext().close();
});

test('the game\'s text reaches the accessibility tree, and every control has a name', {
  skip: browserName === 'firefox' &&
      'puppeteer reads the accessibility tree through the DevTools protocol, which Firefox does not speak',
}, async () => {
  const page = await openGame();
  const tree = await page.accessibility.snapshot({interestingOnly: false});
  const names = [];
  const buttons = [];
  const walk = (node) => {
    if (node.name) names.push(node.name);
    if (node.role === 'button') buttons.push(node.name);
    for (const child of node.children || []) walk(child);
  };
  walk(tree);
  const text = names.join('\n');
  for (const line of [texts.kBannerGoal, texts.kFirstDateLine.slice(1, -1).trim(), '200          80          30          10']) {
    assert.ok(text.includes(line), line);
  }
  assert.ok(buttons.length > 0);
  for (const name of buttons) assert.ok(name.trim() !== '', JSON.stringify(buttons));
  await page.browserContext().close();
});

test('a run that aborts is said in words, and a new game starts afresh', async () => {
  const page = await openGame();
  await page.evaluate(() => {
    pakupaku.run.lines.read = () => Promise.reject(new Error('the line was lost'));
  });
  await type(page, '0');
  await page.waitForSelector('#notice:not([hidden])');
  assert.match(await notice(page), /The game aborted \(the line was lost\)/);
  assert.equal(await endStatus(page), 1);
  await page.click('#notice-action');
  await untilTheGameWaits(page, 0);
  assert.deepEqual(await screen(page), kStartOfRun);
  assert.equal(await notice(page), null);
  await page.browserContext().close();
});

test('Tab ends a value as at a console, and a line ended by Ctrl+Z then Enter ends the input with nothing after the report', async () => {
  // "2", Tab, "9": the tab ends the value 2, so animal A's amount comes next.
  const tabbed = await openGame();
  await tabbed.keyboard.type('2');
  await tabbed.keyboard.press('Tab');
  await type(tabbed, '9');
  assert.deepEqual((await screen(tabbed)).slice(kStartOfRun.length),
                   ['2       9', texts.kAmountPromptAnimalA]);
  assert.equal(await endStatus(tabbed), null);
  await tabbed.browserContext().close();

  // Ctrl+Z alone on a line, and an amount that ends in Ctrl+Z: each ends the
  // input. The player's Enter took the line, so no line end follows the
  // report: the cursor waits at the start of the row just below it.
  for (const {answers, typed} of [{answers: [], typed: ''}, {answers: ['1'], typed: '150'}]) {
    const ended = await openGame();
    await play(ended, answers);
    await ended.keyboard.type(typed);
    await ended.keyboard.down('Control');
    await ended.keyboard.press('z');
    await ended.keyboard.up('Control');
    await type(ended, '');
    const shown = await screen(ended);
    const prompts = answers.length > 0 ? [...answers, texts.kAmountPromptPlants] : [];
    assert.deepEqual(shown.slice(kStartOfRun.length),
                     [...prompts, `${typed}^Z`, '', ...report(6501, 'READ(CON)', 'end of input')]);
    assert.deepEqual(await cursor(ended), {row: shown.length, column: 0});
    assert.equal(await endStatus(ended), 1);
    await ended.browserContext().close();
  }
});

// Where the terminal's cursor is, counted from the first row it has kept.
function cursor(page) {
  return page.evaluate(() => {
    const buffer = pakupaku.terminal.buffer.active;
    return {row: buffer.baseY + buffer.cursorY, column: buffer.cursorX};
  });
}

// --- The site's ranking -------------------------------------------------------


// What the ranking's form says, once it says something other than `before`.
async function rankingAnswer(page, before = '') {
  await page.waitForFunction((shown) => {
    const answer = document.getElementById('ranking-answer');
    return answer && answer.textContent !== shown && !answer.textContent.startsWith('Sending');
  }, {polling: 50}, before);
  return page.$eval('#ranking-answer', (answer) => answer.textContent);
}

test('a cleared game enters the site\'s ranking with its record, and the page shows the board and rank it got', async () => {
  const ranking = new RankingStandIn();
  const site = await serveFolder(process.env.PAKUPAKU_SITE, {ranking});
  const page = await openPage(browser, `${site.url}?nopause`);
  const lines = [...script('won.txt'), '5'];
  await play(page, lines.slice(0, -1));
  // Cleared, but still playing: the offer waits for the game's end.
  assert.equal(await page.$('#ranking:not([hidden])'), null);
  await play(page, lines.slice(-1));
  await page.waitForSelector('#ranking:not([hidden])');

  // The ranking's refusal is said in its own words, and the form stays.
  ranking.refusal = 'the name is longer than 16 characters';
  await page.type('#ranking input[name="name"]', 'x'.repeat(17));
  await page.click('#ranking button');
  assert.equal(await rankingAnswer(page),
               'The ranking did not take the entry: the name is longer than 16 characters.');
  assert.deepEqual(ranking.entries, []);

  ranking.refusal = null;
  const name = 'ぱくぱく<b>"';
  await page.$eval('#ranking input[name="name"]', (field) => {
    field.value = '';
  });
  await page.type('#ranking input[name="name"]', name);
  const refused = await page.$eval('#ranking-answer', (answer) => answer.textContent);
  await page.click('#ranking button');
  assert.equal(await rankingAnswer(page, refused),
               'Entered in the ranking of replayed games at rank 1. See the ranking');
  assert.deepEqual(ranking.entries.map((entry) => entry.name), [name]);
  assert.deepEqual(ranking.records, [recordOfLines(lines)]);
  assert.equal(await page.$eval('#ranking-answer a', (link) => link.getAttribute('href')),
               `${new URL(gameNames.homeAddress).pathname}?after=0-0`);
  // One entry a game; a new game withdraws the offer.
  assert.equal(await page.$eval('#ranking button', (button) => button.disabled), true);
  await page.click('#new-game');
  await untilTheGameWaits(page, 0);
  assert.equal(await page.$('#ranking:not([hidden])'), null);

  // The same game played again is the same record: the answer names the
  // entry it made, with its rank.
  await play(page, lines);
  await page.waitForSelector('#ranking:not([hidden])');
  await page.click('#ranking button');
  assert.equal(await rankingAnswer(page), 'The ranking did not take the entry: this game was entered ' +
                                          `before, as entry 1 under the name "${name}". It stands at rank 1. ` +
                                          'See the ranking');
  assert.equal(ranking.entries.length, 1);
  await page.browserContext().close();
  await site.close();
});

test('no ranking is offered on a plain static host, nor for a game that was not cleared', async () => {
  const ranking = new RankingStandIn();
  const rankingSite = await serveFolder(process.env.PAKUPAKU_SITE, {ranking});
  const cases = [
    {url: server.url, lines: [...script('won.txt'), '5'], what: 'a static host'},
    {url: rankingSite.url, lines: script('lost.txt'), what: 'a lost game'},
  ];
  for (const {url, lines, what} of cases) {
    const page = await openPage(browser, `${url}?nopause`);
    await play(page, lines);
    assert.equal(await endStatus(page), 0, what);
    // The site was asked at the first screen, long before the game's end.
    await new Promise((later) => setTimeout(later, 500));
    assert.equal(await page.$('#ranking:not([hidden])'), null, what);
    await page.browserContext().close();
  }
  assert.ok(ranking.lists > 0);
  await rankingSite.close();
});

// The ranking server itself, when PAKUPAKU_RANKING names it (the native
// build's pakupaku-ranking), serving the site beside its ranking: a game won
// in the page is replayed by the server and listed with its score and
// password.
test('a game won in the page is listed by the ranking server, replayed, once however often it is sent',
     withRankingServer, async () => {
  const {url, stop} = await startRankingServer();
  try {
    // The same game won twice in the page, each time in a fresh context, and
    // its record sent once more with a byte the game never reads after its
    // end: one entry.
    const sent = [];
    for (const name of ['ぱくぱく', 'もういちど']) {
      const page = await openPage(browser, `${url}?nopause`);
      await play(page, [...script('won.txt'), '5']);
      await page.waitForSelector('#ranking:not([hidden])');
      await page.type('#ranking input[name="name"]', name);
      // The body the page sends, as the page hands it to fetch.
      await page.evaluate(() => {
        const send = window.fetch;
        window.fetch = (address, options) => {
          if (options?.method === 'POST') window.sentEntry = options.body;
          return send(address, options);
        };
      });
      await page.click('#ranking button');
      const answer = await rankingAnswer(page);
      sent.push(await page.evaluate(() => window.sentEntry));
      if (name === 'ぱくぱく') {
        assert.equal(answer, 'Entered in the ranking of replayed games at rank 1. See the ranking');
      } else {
        assert.match(answer, /this game was entered before, as entry 1 under the name "ぱくぱく"/);
      }
      await page.browserContext().close();
    }
    assert.equal(sent.length, 2);
    const {record} = JSON.parse(sent[0]);
    const changed = Buffer.concat([Buffer.from(record, 'base64'), Buffer.from('9\n')]);
    const again = await fetch(`${url}~hakoniwa/entries`, {
      method: 'POST',
      headers: {'Content-Type': 'application/json'},
      body: JSON.stringify({name: 'ひとつちがい', record: changed.toString('base64')}),
    });
    assert.equal(again.status, 409);
    const {entries} = await (await fetch(`${url}~hakoniwa/entries.json?board=all`)).json();
    assert.deepEqual(entries.map(({name, score, password, proof}) => ({name, score, password, proof})),
                     [{name: 'ぱくぱく', score: 13, password: 'KN848880', proof: 'replayed'}]);
  } finally {
    stop();
  }
});
