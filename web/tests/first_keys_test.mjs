// Keys typed at machine speed from the moment the first prompt shows, in a
// fresh browser context for each game, while every core of the machine is
// kept busy: the game reads every line as it was typed. A quick player on a
// slow phone meets the same start-up as this busy machine. The failures are
// counted, never timed, and every game that read other lines than those typed
// is named in the failure.
import assert from 'node:assert/strict';
import {spawn} from 'node:child_process';
import {availableParallelism} from 'node:os';
import {after, before, test} from 'node:test';
import {browserName, launchBrowser} from './browser.mjs';
import {script} from './driving.mjs';
import {texts} from './screens.mjs';
import {serveFolder} from './serve.mjs';

// Enough games that a start-up which drops keys now and then fails the test;
// PAKUPAKU_FIRST_KEYS_GAMES asks for another number, for a measurement.
const kGames = Number(process.env.PAKUPAKU_FIRST_KEYS_GAMES || 30);
// The first weeks of the winning game: a menu number and an amount, four
// times over.
const kLines = script('won.txt').slice(0, 8);

let server;
let browser;
const load = [];  // the processes that keep the cores busy

before(async () => {
  server = await serveFolder(process.env.PAKUPAKU_SITE);
  browser = await launchBrowser();
  for (let core = 0; core < availableParallelism(); core++) {
    load.push(spawn(process.execPath, ['-e', 'for (;;);'], {stdio: 'ignore'}));
  }
});

after(async () => {
  for (const busy of load) busy.kill('SIGKILL');
  await browser?.close();
  await server?.close();
});

// The moments typing starts at: once the page has loaded, while the game is
// still starting (the keys are kept for its first read); once the game has
// written its first prompt and waits for the answer (the terminal may not
// have drawn it yet); and once the terminal shows that prompt, drawn. The
// last two are polled in the page as often as it lets a timer run.
const kStarts = {
  'the page has loaded': [null],
  'the game asks': [() => pakupaku.run?.lines.waiting != null, {polling: 1}],
  'the prompt is drawn': [menuDrawn, {polling: 'mutation'}, texts.kMenuChoices.replace(/\s/g, '')],
};

// Whether the terminal on the page shows the menu's last line, `choices`
// without its blanks.
function menuDrawn(choices) {
  const rows = document.querySelector('.xterm-rows');
  return rows !== null && rows.textContent.replace(/\s/g, '').includes(choices);
}

// Plays the first weeks in a fresh context, typing from `start` on (one of
// kStarts), and says what the game read, or null when it read the lines
// typed.
async function playFirstWeeks(start) {
  const context = await browser.browser.createBrowserContext();
  try {
    const page = await context.newPage();
    await page.goto(`${server.url}?nopause`);
    const [ready, polling, argument] = kStarts[start];
    if (ready) await page.waitForFunction(ready, {...polling, timeout: 60000}, argument);
    for (const line of kLines) {
      await page.keyboard.type(line);
      await page.keyboard.press('Enter');
    }
    // Every key has been handled: once the game waits with no typed line left
    // unread, it has read all it will.
    await page.waitForFunction(() => {
      const run = pakupaku.run;
      return run.status !== null || (run.lines.waiting !== null && run.lines.lines.length === 0);
    }, {polling: 50});
    const read = await page.evaluate(() => Array.from(pakupaku.run.readBytes()));
    const lines = Buffer.from(read).toString('latin1');
    return lines === kLines.map((line) => `${line}\r\n`).join('') ? null : lines;
  } finally {
    await context.close();
  }
}

test(`${kGames} games typed as the first prompt shows, on a busy machine, read every line typed`,
     {timeout: kGames * 20000}, async () => {
  const failures = [];
  const starts = Object.keys(kStarts);
  for (let game = 0; game < kGames; game++) {
    const start = starts[game % starts.length];
    const read = await playFirstWeeks(start);
    if (read !== null) failures.push(`game ${game + 1}, typed from when ${start}, read ${JSON.stringify(read)}`);
  }
  for (const start of starts) {
    const failed = failures.filter((failure) => failure.includes(start)).length;
    console.log(`${browserName}: typed from when ${start}, ${failed} of ${kGames / starts.length} games ` +
                'read other lines than those typed');
  }
  assert.deepEqual(failures, []);
});
