// The ranking as a player meets it, in a browser: a ranked game watched in
// the page's terminal, the entries made from this browser, and, against the
// ranking server itself (PAKUPAKU_RANKING), its pages: the header's links,
// their fit on a phone, and a watched game's end against the server's own
// page of that game. With PAKUPAKU_SCREENSHOTS naming a folder, every page
// of the ranking is photographed there at both sizes.
import assert from 'node:assert/strict';
import {mkdirSync} from 'node:fs';
import {join} from 'node:path';
import {after, afterEach, before, test} from 'node:test';
import {browserName, launchBrowser} from './browser.mjs';
import {violations} from './content_policy.mjs';
import {openPage, play, recordOfLines, screen, script, untilTheGameWaits} from './driving.mjs';
import {startRankingServer, withRankingServer} from './ranking_server.mjs';
import {RankingStandIn} from './ranking_stand_in.mjs';
import {gameNames, texts} from './screens.mjs';
import {serveFolder} from './serve.mjs';

const kRankingPage = new URL(gameNames.homeAddress).pathname;
const kFolder = new URL('.', gameNames.homeAddress).pathname;
const kWon = [...script('won.txt'), '5'];
const kSizes = [{width: 1280, height: 900}, {width: 390, height: 844}];


let browser;

before(async () => {
  browser = await launchBrowser();
});

after(async () => {
  await browser.close();
});

afterEach(() => {
  assert.deepEqual(violations.splice(0), []);
});

// Opens the page watching entry `id`, once the watched run has started.
async function openWatch(url, id) {
  const context = await browser.browser.createBrowserContext();
  const page = await context.newPage();
  await page.goto(`${url}?nopause&watch=${id}`);
  await page.waitForFunction(() => window.pakupaku?.run?.watched && document.getElementById('watch-play'),
                             {polling: 50, timeout: 60000});
  return page;
}

// Waits until the watched run has ended.
function untilEnded(page) {
  return page.waitForFunction(() => pakupaku.run.status !== null, {polling: 50, timeout: 60000});
}

// With PAKUPAKU_SCREENSHOTS, photographs `page` at both sizes as `name`.
async function photograph(page, name) {
  const shots = process.env.PAKUPAKU_SCREENSHOTS;
  if (!shots) return;
  mkdirSync(shots, {recursive: true});
  for (const size of kSizes) {
    await page.setViewport(size);
    await page.screenshot({path: join(shots, `${browserName}-${size.width}-${name}.png`)});
  }
}

// The names of the databases the page's origin has.
function databaseNames(page) {
  return page.evaluate(async () => (await indexedDB.databases()).map(({name}) => name));
}

test('a watched game goes a week at a time and to its end, as typed, and stores nothing', async () => {
  const ranking = new RankingStandIn();
  const site = await serveFolder(process.env.PAKUPAKU_SITE, {ranking});
  // The same game typed in the page, for its final screen.
  const typed = await openPage(browser, `${site.url}?nopause`);
  await play(typed, kWon);
  const typedScreen = await screen(typed);
  await typed.browserContext().close();

  ranking.entries.push({id: 1, rank: 1, name: 'ぱくぱく', score: 13, date: '', password: 'KN848880',
                        proof: 'replayed', board: 'all', entered: ''});
  ranking.records.push(recordOfLines(kWon));
  const page = await openWatch(site.url, 1);
  // It plays at once, with no keypad to type on; paused, it types nothing
  // more.
  assert.equal(await page.$eval('#keypad', (keypad) => keypad.hidden), true);
  assert.equal(await page.$eval('#watch-play', (button) => button.getAttribute('aria-pressed')), 'true');
  await page.click('#watch-play');
  assert.equal(await page.$eval('#watch-play', (button) => button.getAttribute('aria-pressed')), 'false');
  const paused = await page.evaluate(() => pakupaku.run.lines.next);
  await new Promise((later) => setTimeout(later, 1500));
  assert.equal(await page.evaluate(() => pakupaku.run.lines.next), paused);
  // A week on: the next week's status box, then it waits at the menu.
  await page.click('#watch-week');
  await page.waitForFunction(() => pakupaku.run.lines.mode === 'paused' && pakupaku.run.lines.waiting !== null,
                             {polling: 50});
  const dateLines = (await screen(page)).filter((line) => line.includes(texts.kWeekSuffix));
  const [, week] = dateLines.at(-1).match(/(\d+)\s*週目/) ?? [];
  // Each week of the script is two answers: the menu's and the amount's.
  assert.equal(Number(week), 2 + Math.floor(paused / 2), dateLines.at(-1));
  // Straight to the end: the screen the typed game ended on.
  await page.click('#watch-end');
  await untilEnded(page);
  assert.deepEqual(await screen(page), typedScreen);
  assert.equal(await page.evaluate(() => pakupaku.run.status), 0);
  assert.match(await page.$eval('#watch-progress', (shown) => shown.textContent), /All \d+ lines typed/);
  // Nothing was stored: no best score, no database.
  assert.equal((await databaseNames(page)).includes('/save'), false);
  assert.equal(await page.$('#ranking:not([hidden])'), null);
  await page.browserContext().close();

  // An entry the ranking does not have is said in words.
  const missing = await browser.browser.createBrowserContext().then((context) => context.newPage());
  await missing.goto(`${site.url}?nopause&watch=9`);
  await missing.waitForFunction(() => !document.getElementById('notice').hidden, {polling: 50});
  assert.match(await missing.$eval('#notice', (shown) => shown.textContent), /The ranking has no entry 9\./);
  await missing.browserContext().close();
  await site.close();
});

test('the entries made from this browser are listed with their ranks, after a reload too', async () => {
  const ranking = new RankingStandIn();
  const site = await serveFolder(process.env.PAKUPAKU_SITE, {ranking});
  const page = await openPage(browser, `${site.url}?nopause`);
  await play(page, kWon);
  await page.waitForSelector('#ranking:not([hidden])');
  await page.type('#ranking input[name="name"]', 'ぱくぱく');
  await page.click('#ranking button');
  await page.waitForFunction(() => document.querySelector('#ranking-answer a'), {polling: 50});
  // "See the ranking" starts the board at the entry: just after the place
  // above it (its score, the number before its own).
  assert.equal(await page.$eval('#ranking-answer a', (link) => link.getAttribute('href')),
               `${kRankingPage}?after=0-0`);
  // The rank shown is the ranking's now, not the one the entry got.
  ranking.entries[0].rank = 2;
  await page.reload();
  await untilTheGameWaits(page, 0);
  await page.waitForFunction(() => document.querySelectorAll('#your-entries-rows a').length === 2,
                             {polling: 50});
  const rows = await page.$$eval('#your-entries-rows tr', (trs) => trs.map((tr) => ({
    cells: [...tr.cells].slice(0, 3).map((cell) => cell.textContent),
    links: [...tr.querySelectorAll('a')].map((link) => link.getAttribute('href')),
  })));
  assert.deepEqual(rows, [{cells: ['ぱくぱく', '0', '2'], links: [`${kRankingPage}?after=0-0`, '?watch=1']}]);
  // The list is laid out as a table the player can read: its rows are
  // visible and fit the page.
  const box = await page.$eval('#your-entries', (section) => {
    const {width, height} = section.getBoundingClientRect();
    return {width, height, room: document.documentElement.clientWidth};
  });
  assert.ok(box.height > 0 && box.width <= box.room, JSON.stringify(box));
  await photograph(page, 'your-entries');
  await page.browserContext().close();
  await site.close();
});

// --- The ranking server itself -------------------------------------------------

// Enters a record of `lines` under `name`; the entry made.
async function enter(url, name, lines) {
  const answer = await fetch(`${url}~hakoniwa/entries`, {
    method: 'POST',
    headers: {'Content-Type': 'application/json'},
    body: JSON.stringify({name, record: recordOfLines(lines).toString('base64')}),
  });
  assert.equal(answer.status, 201);
  return answer.json();
}

test('a game watched to its end shows the screen the server\'s page of it ends on', withRankingServer, async () => {
  const ranking = await startRankingServer();
  try {
    const entry = await enter(ranking.url, 'ぱくぱく', kWon);
    const page = await openWatch(ranking.url, entry.id);
    await page.click('#watch-end');
    await untilEnded(page);
    const watched = await screen(page);
    await photograph(page, 'watched');
    // The server's page: the last week's screen, as its lines.
    await page.goto(`${ranking.url}~hakoniwa/games/${entry.id}`);
    const last = (await page.$$eval('pre', (screens) => screens.at(-1).textContent))
        .split('\n').map((line) => line.trimEnd());
    while (last.at(-1) === '') last.pop();
    assert.ok(last.length > 5);
    assert.deepEqual(watched.slice(-last.length).map((line) => line.trimEnd()), last);
    // Its cells as the terminal's: the banner's 18 ◎ take the width of 36
    // ASCII characters, as the box's rule of 22 takes 22.
    const widths = await page.$eval('pre', (first) => {
      const widthOf = (text) => {
        const at = first.textContent.indexOf(text);
        const range = document.createRange();
        const node = first.firstChild;
        range.setStart(node, at);
        range.setEnd(node, at + text.length);
        return range.getBoundingClientRect().width;
      };
      return {marks: widthOf('◎'.repeat(18)), rule: widthOf('+--------------------+')};
    });
    assert.ok(Math.abs(widths.marks / widths.rule - 36 / 22) < 0.02, JSON.stringify(widths));
    await page.browserContext().close();
  } finally {
    ranking.stop();
  }
});

// Every page of the ranking, by what it is: a path, or a form to send.
function rankingPages(entry) {
  return [
    {name: 'all-time', path: `${kFolder}index.htm`},
    {name: 'this-month', path: `${kFolder}index.htm?board=month`},
    {name: 'extra', path: `${kFolder}extra/`},
    {name: 'claims', path: `${kFolder}claims.htm`},
    {name: 'enter', path: `${kFolder}enter.htm`},
    {name: 'search', path: `${kFolder}search?name=${encodeURIComponent(entry.name)}`},
    {name: 'search-none', path: `${kFolder}search?name=nobody`},
    {name: 'game', path: `${kFolder}games/${entry.id}`},
    {name: 'missing', path: `${kFolder}nothing`},
    {name: 'entered', path: `${kFolder}enter.htm`, form: true},
  ];
}

test('every page of the ranking leads to the game and the boards, and fits a phone', withRankingServer, async () => {
  const ranking = await startRankingServer();
  const shots = process.env.PAKUPAKU_SCREENSHOTS;
  if (shots) mkdirSync(shots, {recursive: true});
  try {
    const entry = await enter(ranking.url, 'ぱくぱく', kWon);
    const context = await browser.browser.createBrowserContext();
    const page = await context.newPage();
    for (const size of kSizes) {
      await page.setViewport(size);
      for (const {name, path, form} of rankingPages(entry)) {
        await page.goto(ranking.url.slice(0, -1) + path);
        if (form) {
          // A score with its password, sent through the form: the answer page.
          const forms = await page.$$('form[enctype]');
          const claim = forms.at(-1);
          await (await claim.$('input[name="name"]')).type(`フォーム${size.width}`);
          await (await claim.$('input[name="score"]')).type('13');
          await (await claim.$('input[name="password"]')).type('KN848880');
          await Promise.all([page.waitForNavigation(), (await claim.$('button')).click()]);
          // The server takes its own form, which names no origin.
          assert.match(await page.$eval('h1', (heading) => heading.textContent), /^Entered /);
        }
        const what = `${name} at ${size.width}`;
        // No sideways scrolling.
        const widths = await page.evaluate(() => ({page: document.documentElement.scrollWidth,
                                                   room: document.documentElement.clientWidth}));
        assert.ok(widths.page <= widths.room, `${what}: ${JSON.stringify(widths)}`);
        // The header: the game, and each board.
        const links = await page.$$eval('header.site a', (anchors) => anchors.map((anchor) => ({
          words: anchor.textContent, href: anchor.href,
        })));
        assert.deepEqual(links.map(({href}) => new URL(href).pathname + new URL(href).search), [
          '/', `${kFolder}index.htm`, `${kFolder}index.htm?board=month`, `${kFolder}extra/`,
          `${kFolder}claims.htm`, `${kFolder}enter.htm`,
        ], what);
        // Tables and screens in the terminal's font.
        const fonts = await page.$$eval('table, pre', (shown) => shown.map((element) => getComputedStyle(element).fontFamily));
        for (const font of fonts) assert.match(font, /IPAGothic|Noto Sans Mono CJK JP/, what);
        if (shots) await page.screenshot({path: join(shots, `${browserName}-${size.width}-${name}.png`), fullPage: true});
      }
    }
    // Each header link leads where it says: the game's page plays, each board
    // has its own heading.
    await page.setViewport(kSizes[0]);
    await page.goto(`${ranking.url}~hakoniwa/index.htm`);
    const links = await page.$$eval('header.site a', (anchors) => anchors.map((anchor) => anchor.href));
    const headings = [];
    for (const link of links.slice(1)) {
      await page.goto(link);
      headings.push(await page.$eval('h1', (heading) => heading.textContent));
    }
    assert.equal(new Set(headings).size, headings.length, headings.join(' / '));
    await page.goto(links[0]);
    await untilTheGameWaits(page, 0);
    assert.ok((await screen(page)).some((line) => line.includes(texts.kMenuQuestion)));
    await context.close();
  } finally {
    ranking.stop();
  }
});
