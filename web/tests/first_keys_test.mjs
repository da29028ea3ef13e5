// Keys typed at machine speed as the page starts, from its load, from the
// game's first question or from its drawn prompt on, in a fresh browser
// context for each game, while every core of the machine is kept busy: the
// game reads every line as it was typed. A quick player on a slow phone meets
// the same start-up as this busy machine. The failures are
// counted, never timed, and every game that read other lines than those typed,
// or showed the first of them elsewhere than below the first prompt, is named
// in the failure.
import assert from 'node:assert/strict';
import {spawn} from 'node:child_process';
import {availableParallelism} from 'node:os';
import {after, before, test} from 'node:test';
import {browserName, launchBrowser} from './browser.mjs';
import {screen, script} from './driving.mjs';
import {screenLines, texts} from './screens.mjs';
import {serveFolder} from './serve.mjs';

// Enough games that a start-up which drops keys now and then fails the test;
// PAKUPAKU_FIRST_KEYS_GAMES asks for another number, for a measurement.
const kGames = Number(process.env.PAKUPAKU_FIRST_KEYS_GAMES || 24);
// The first weeks of the winning game: a menu number and an amount, four
// times over.
const kLines = script('won.txt').slice(0, 8);
// How long a game that lost a line is given to read it anyway (milliseconds).
const kLostLineWait = 5000;
// The first screen, up to the menu, then the first line typed.
const kStartOfRun = screenLines('start');
const kFirstAnswered = [...kStartOfRun, kLines[0]];

// A process that keeps one core busy until it is killed, or its parent (the
// test) is gone.
const kBusy = 'const parent = Number(process.argv[1]);' +
              'for (let i = 1; ; i++) if (i % 1e7 === 0 && process.ppid !== parent) process.exit();';

let server;
let browser;
const load = [];  // the processes that keep the cores busy

before(async () => {
  server = await serveFolder(process.env.PAKUPAKU_SITE);
  browser = await launchBrowser();
  for (let core = 0; core < availableParallelism(); core++) {
    load.push(spawn(process.execPath, ['-e', kBusy, String(process.pid)], {stdio: 'ignore'}));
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
// kStarts), and says what the game read and showed, or null when it read the
// lines typed and showed the first below the first prompt.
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
    // A game that reads every line typed reads them at once; one that lost a
    // line waits for it in vain.
    await page.waitForFunction((lines) => pakupaku.run.status !== null || pakupaku.run.delivered.length >= lines,
                               {polling: 50, timeout: kLostLineWait}, kLines.length).catch(() => {});
    const read = Buffer.from(await page.evaluate(() => Array.from(pakupaku.run.readBytes()))).toString('latin1');
    const shown = (await screen(page)).slice(0, kFirstAnswered.length);
    if (read === kLines.map((line) => `${line}\r\n`).join('') && shown.join('\n') === kFirstAnswered.join('\n')) {
      return null;
    }
    return `read ${JSON.stringify(read)}, showed ${JSON.stringify(shown.slice(kStartOfRun.length - 2))} ` +
           'from the menu on';
  } finally {
    await context.close();
  }
}

test(`${kGames} games typed at once as the page starts, on a busy machine, read every line typed`,
     {timeout: kGames * 20000}, async () => {
  const failures = [];
  const starts = Object.keys(kStarts);
  for (let game = 0; game < kGames; game++) {
    const start = starts[game % starts.length];
    const failure = await playFirstWeeks(start);
    if (failure !== null) failures.push(`game ${game + 1}, typed from when ${start}: ${failure}`);
  }
  for (const start of starts) {
    const failed = failures.filter((failure) => failure.includes(start)).length;
    console.log(`${browserName}: typed from when ${start}, ${failed} of ${kGames / starts.length} games ` +
                'failed');
  }
  assert.deepEqual(failures, []);
});
