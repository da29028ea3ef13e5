// Web figures for the page the web preset builds (build/web/site), in headless
// Chromium and in Firefox ESR, each beside a floor page (web_floor.html) that
// loads the same terminal library and writes the same first screen from a
// constant:
// - the bytes a first visit transfers, until the service worker holds the
//   whole site, as served and compressed (gzip -9 and brotli at its best, as a
//   host might serve them). Target: gzip -9 at most 1.4 times the floor's;
// - the time from navigation to the first status screen on the terminal, the
//   start-up pause left out (?nopause): a first visit, each in a fresh browser
//   context, and a repeat visit, served from the service worker's cache.
//   Median of BENCH_RUNS runs, 15 by default. Target: the first visit at most
//   1.2 times the floor, in both browsers;
// - the compiled game's size. Target: at most 80 KiB before compression.
//
//   cmake --preset web && cmake --build --preset web && node bench/web.mjs
import {copyFileSync, mkdtempSync, readFileSync, rmSync, statSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {brotliCompressSync, constants, gzipSync} from 'node:zlib';
import {launchChromium} from '../web/tests/chromium.mjs';
import {launchFirefox} from '../web/tests/browser.mjs';
import {serveFolder} from '../web/tests/serve.mjs';

const root = new URL('..', import.meta.url).pathname;
const site = process.env.PAKUPAKU_SITE || join(root, 'build/web/site');
const runs = Number(process.env.BENCH_RUNS || 15);
const kPopulations = '        200          80          30          10';

// The floor's folder: its page, and the terminal library's classic script build
// and style sheet from the page's npm packages.
const floor = mkdtempSync(join(tmpdir(), 'pakupaku-floor-'));
copyFileSync(join(root, 'bench/web_floor.html'), join(floor, 'index.html'));
copyFileSync(join(root, 'web/node_modules/@xterm/xterm/lib/xterm.js'), join(floor, 'xterm.js'));
copyFileSync(join(root, 'web/node_modules/@xterm/xterm/css/xterm.css'), join(floor, 'xterm.css'));

// Records the moment the first status screen's population line is on the
// screen, in milliseconds from the start of the navigation: `firstScreenAt`,
// and the promise `firstScreen` of it. The benchmark waits on that promise
// rather than asking the page again and again: each question would run on the
// page's own thread, and hold up most the page that takes longest.
function watchForFirstScreen(text) {
  let shown;
  window.firstScreen = new Promise((resolve, reject) => {
    shown = resolve;
    setTimeout(() => reject(new Error('no first screen within 10 s')), 10000);
  });
  const seen = () => {
    const rows = document.querySelector('.xterm-rows');
    if (rows && rows.textContent.replaceAll('\u00a0', ' ').includes(text)) {
      window.firstScreenAt = performance.now();
      shown();
      return true;
    }
    return false;
  };
  new MutationObserver((changes, observer) => seen() && observer.disconnect())
      .observe(document, {childList: true, subtree: true, characterData: true});
}

// One visit in `context` (a fresh one unless given): the time to the first
// screen; with `kept`, it also waits until the service worker holds the site.
async function visit(browser, url, {context, kept = false} = {}) {
  const own = !context;
  context ??= await browser.createBrowserContext();
  const page = await context.newPage();
  await page.evaluateOnNewDocument(watchForFirstScreen, kPopulations);
  await page.goto(url);
  await page.evaluate(() => window.firstScreen);
  const at = await page.evaluate(() => window.firstScreenAt);
  if (kept) {
    await page.waitForFunction(async () => navigator.serviceWorker.controller !== null &&
                                   (await caches.keys()).length === 1, {timeout: 10000, polling: 50});
  }
  await page.close();
  if (own) await context.close();
  return at;
}

function compressed(folder, files) {
  let gzip = 0;
  let brotli = 0;
  for (const file of new Set(files)) {
    const bytes = readFileSync(join(folder, file.endsWith('/') ? file + 'index.html' : file));
    gzip += gzipSync(bytes, {level: 9}).length;
    brotli += brotliCompressSync(bytes, {params: {[constants.BROTLI_PARAM_QUALITY]: 11}}).length;
  }
  return {gzip, brotli};
}

// Milliseconds between visits: Firefox takes over half a second to clear a
// closed context's storage and service worker, which ran into the next visit.
const kSettle = 1500;
const settle = () => new Promise((done) => setTimeout(done, kSettle));
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const verdict = (holds) => (holds ? 'holds' : 'MISSED');

async function measure(browserName, launch) {
  const {browser, close} = await launch();
  const pages = [{name: 'game', folder: site, query: '?nopause', kept: true},
                 {name: 'floor', folder: floor, query: '', kept: false}];
  const results = {};
  for (const page of pages) {
    page.server = await serveFolder(page.folder);
    page.url = page.server.url + page.query;
    const {server, url, kept} = page;
    await visit(browser, url, {kept});  // a first visit warms up the browser
    server.served.bytes = 0;
    server.served.files = [];
    await visit(browser, url, {kept});
    results[page.name] = {transfer: {bytes: server.served.bytes, files: server.served.files.length,
                                     ...compressed(page.folder, server.served.files)},
                          times: []};
  }
  // First visits, the two pages in turn: the machine's pace drifts over a
  // run, and each page then meets the same drift. A quiet moment comes before
  // each: what a visit leaves running (its context closing, a service worker
  // still filling its cache) would otherwise run into the next one.
  for (let run = 0; run < runs; run++) {
    for (const page of pages) {
      await settle();
      results[page.name].times.push(await visit(browser, page.url));
    }
  }
  for (const page of pages) results[page.name].time = median(results[page.name].times);
  // Repeat visits of the game: one context, the site already in its worker's
  // cache.
  const [gamePage] = pages;
  const context = await browser.createBrowserContext();
  await visit(browser, gamePage.url, {context, kept: true});
  gamePage.server.served.bytes = 0;
  const repeats = [];
  for (let run = 0; run < runs; run++) {
    await settle();
    repeats.push(await visit(browser, gamePage.url, {context}));
  }
  results.repeat = {time: median(repeats), bytes: gamePage.server.served.bytes / runs};
  await context.close();
  for (const page of pages) await page.server.close();
  await close();

  const {game, floor: base, repeat} = results;
  console.log(`${browserName}:`);
  for (const [name, {transfer}] of [['game', game], ['floor', base]]) {
    console.log(`  ${name} page, first visit: ${transfer.bytes} bytes in ${transfer.files} files ` +
                `(gzip -9: ${transfer.gzip}, brotli: ${transfer.brotli})`);
  }
  const transferRatio = game.transfer.gzip / base.transfer.gzip;
  console.log(`  first visit's transfer, gzip -9: ${transferRatio.toFixed(2)} times the floor's: ` +
              `target at most 1.4, ${verdict(transferRatio <= 1.4)}`);
  const ratio = game.time / base.time;
  console.log(`  navigation to the first status screen, median of ${runs}: first visit ` +
              `${game.time.toFixed(1)} ms, floor ${base.time.toFixed(1)} ms, ${ratio.toFixed(2)} times: ` +
              `target at most 1.2, ${verdict(ratio <= 1.2)}`);
  console.log(`  repeat visit from the service worker's cache: ${repeat.time.toFixed(1)} ms ` +
              `(${(repeat.time / base.time).toFixed(2)} times the floor's first visit), ` +
              `${repeat.bytes.toFixed(0)} bytes from the server a visit`);
}

await measure('Chromium', launchChromium);
await measure('Firefox ESR', launchFirefox);
rmSync(floor, {recursive: true, force: true});

const wasm = statSync(join(site, 'pakupaku.wasm')).size;
console.log(`compiled game (pakupaku.wasm): ${wasm} bytes, ${(wasm / 1024).toFixed(1)} KiB: ` +
            `target at most 80 KiB, ${verdict(wasm <= 80 * 1024)}`);
