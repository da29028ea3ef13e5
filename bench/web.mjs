// Web figures for the page the web preset builds (build/web/site):
// - the bytes a first visit transfers, as served and compressed (gzip -9 and
//   brotli at its best, as a host might serve them);
// - the time from navigation to the first status screen on the terminal, in
//   headless Chromium, beside a floor page (web_floor.html) that loads the same
//   terminal library and writes the same text from a constant; the start-up
//   pause is left out (?nopause). Median of BENCH_RUNS runs, 15 by default,
//   each in a fresh browser context. Target: at most 1.5 times the floor;
// - the compiled game's size. Target: at most 250 KiB before compression.
//
//   cmake --preset web && cmake --build --preset web && node bench/web.mjs
import {copyFileSync, mkdtempSync, readFileSync, rmSync, statSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {brotliCompressSync, constants, gzipSync} from 'node:zlib';
import {launchChromium} from '../web/tests/chromium.mjs';
import {serveFolder} from '../web/tests/serve.mjs';

const root = new URL('..', import.meta.url).pathname;
const site = process.env.PAKUPAKU_SITE || join(root, 'build/web/site');
const runs = Number(process.env.BENCH_RUNS || 15);
const kPopulations = '        200          80          30          10';

// The floor's folder: its page and the terminal library the game's page uses.
const floor = mkdtempSync(join(tmpdir(), 'pakupaku-floor-'));
copyFileSync(join(root, 'bench/web_floor.html'), join(floor, 'index.html'));
for (const name of ['xterm.js', 'xterm.css']) copyFileSync(join(site, name), join(floor, name));

// Records the moment the first status screen's population line is on the
// screen, in milliseconds from the start of the navigation.
function watchForFirstScreen(text) {
  const seen = () => {
    const rows = document.querySelector('.xterm-rows');
    if (rows && rows.textContent.replaceAll('\u00a0', ' ').includes(text)) {
      window.firstScreenAt = performance.now();
      return true;
    }
    return false;
  };
  new MutationObserver((changes, observer) => seen() && observer.disconnect())
      .observe(document, {childList: true, subtree: true, characterData: true});
}

async function visit(browser, url) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.evaluateOnNewDocument(watchForFirstScreen, kPopulations);
  await page.goto(url);
  await page.waitForFunction(() => window.firstScreenAt !== undefined, {timeout: 10000});
  const at = await page.evaluate(() => window.firstScreenAt);
  await context.close();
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

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const verdict = (holds) => (holds ? 'holds' : 'MISSED');

const chromium = await launchChromium();
const results = {};
for (const [name, folder, query] of [['game', site, '?nopause'], ['floor', floor, '']]) {
  const server = await serveFolder(folder);
  await visit(chromium.browser, server.url + query);  // a first visit warms up the browser
  server.served.bytes = 0;
  server.served.files = [];
  await visit(chromium.browser, server.url + query);
  const transfer = {bytes: server.served.bytes, ...compressed(folder, server.served.files),
                    files: server.served.files.length};
  const times = [];
  for (let run = 0; run < runs; run++) times.push(await visit(chromium.browser, server.url + query));
  results[name] = {transfer, time: median(times)};
  await server.close();
}
await chromium.close();
rmSync(floor, {recursive: true, force: true});

for (const [name, {transfer}] of Object.entries(results)) {
  console.log(`${name} page transfers ${transfer.bytes} bytes in ${transfer.files} files ` +
              `(gzip -9: ${transfer.gzip}, brotli: ${transfer.brotli})`);
}
const ratio = results.game.time / results.floor.time;
console.log(`navigation to the first status screen, median of ${runs}: game ${results.game.time.toFixed(1)} ms, ` +
            `floor ${results.floor.time.toFixed(1)} ms, ${ratio.toFixed(2)} times: ` +
            `target at most 1.5, ${verdict(ratio <= 1.5)}`);
const wasm = statSync(join(site, 'pakupaku.wasm')).size;
console.log(`compiled game (pakupaku.wasm): ${wasm} bytes, ${(wasm / 1024).toFixed(1)} KiB: ` +
            `target at most 250 KiB, ${verdict(wasm <= 250 * 1024)}`);
