// The site kept by its service worker, played with the server stopped and
// updated in place; installable; its best score kept and saved as a file; all
// under its content policy. Each case serves a copy of the built site of its
// own, which it may change or stop, from a browser context of its own.
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import {createHash} from 'node:crypto';
import {cpSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {after, afterEach, before, test} from 'node:test';
import {browserName, launchBrowser} from './browser.mjs';
import {violations} from './content_policy.mjs';
import {endStatus, openPage as openPageIn, play, reload, screen, script, storedBytes,
        untilTheGameWaits} from './driving.mjs';
import {RankingStandIn} from './ranking_stand_in.mjs';
import {gameNames, screenLines} from './screens.mjs';
import {serveFolder} from './serve.mjs';

const kSite = process.env.PAKUPAKU_SITE;
const kPageName = gameNames.pageFileName;
// A game lost on its sixth turn, and the end of its screen.
const kLostGame = script('lost.txt');
const kGameOver = [...screenLines('lost').slice(-4), 'Stop - Program terminated.'];

let browser;
const folders = [];
const servers = [];

before(async () => {
  browser = await launchBrowser();
});

after(async () => {
  for (const server of servers) await server.close();
  await browser.close();
  for (const folder of folders) rmSync(folder, {recursive: true, force: true});
});

afterEach(() => {
  assert.deepEqual(violations.splice(0), []);
});

// A copy of the built site, served on a port of its own (`options` as
// serve.mjs takes them).
async function serveCopy(options) {
  const folder = mkdtempSync(join(tmpdir(), 'pakupaku-site-'));
  folders.push(folder);
  cpSync(kSite, folder, {recursive: true});
  const server = await serveFolder(folder, options);
  servers.push(server);
  return {folder, server};
}

const openPage = (url, options) => openPageIn(browser, url, options);

// --- The service worker -------------------------------------------------------

// The build a folder's service worker names, and the files it lists with
// their digests, from the worker as the build wrote it.
function workerIn(folder) {
  const worker = readFileSync(join(folder, 'service_worker.js'), 'utf8');
  return {build: /(?<![0-9a-f])([0-9a-f]{16})(?![0-9a-f])/.exec(worker)[1],
          files: JSON.parse(/'(\{"[^']*\})'/.exec(worker)[1])};
}

const buildIn = (folder) => workerIn(folder).build;

// Waits until the page is in the hands of a service worker whose cache holds
// the build the folder's worker names, and no other cache is left.
async function untilKept(page, folder) {
  const build = buildIn(folder);
  await page.waitForFunction(async (wanted) => {
    const names = await caches.keys();
    return navigator.serviceWorker.controller !== null && names.length === 1 && names[0].endsWith(` ${wanted}`);
  }, {polling: 100}, build);
  return build;
}

// Waits until the folder's build has taken over the page's site: its worker
// is the active one, with nothing waiting or installing behind it.
async function untilTakenOver(page, folder) {
  await page.waitForFunction(async (wanted) => {
    const registration = await navigator.serviceWorker.getRegistration();
    return registration && registration.installing === null && registration.waiting === null &&
        registration.active !== null && registration.active.state === 'activated' &&
        (await caches.keys()).some((name) => name.endsWith(` ${wanted}`));
  }, {polling: 100}, buildIn(folder));
}

// The build sections of the game the page gets when it asks for it now.
function gameSections(page) {
  return page.evaluate(async () => {
    const compiled = await WebAssembly.compile(await (await fetch('pakupaku.wasm')).arrayBuffer());
    return WebAssembly.Module.customSections(compiled, 'build').map((section) => new TextDecoder().decode(section));
  });
}

test('after one visit, the page plays a whole game with the server stopped', async () => {
  const {folder, server} = await serveCopy();
  const page = await openPage(`${server.url}?nopause`);
  await untilKept(page, folder);
  await server.close();

  await reload(page);
  await play(page, kLostGame);
  assert.deepEqual((await screen(page)).slice(-kGameOver.length), kGameOver);
  assert.equal(await endStatus(page), 0);
  // A new game needs nothing from the network either.
  await page.click('#new-game');
  await untilTheGameWaits(page, 0);
  await page.browserContext().close();
});

// A second build in the folder: the page says which it is, the game carries a
// section of its own naming it, and what names the game's digest is written
// again.
function buildAgain(folder) {
  const index = join(folder, 'index.html');
  writeFileSync(index, readFileSync(index, 'utf8').replace('<head>', '<head>\n<meta name="build" content="second">'));
  const wasm = join(folder, 'pakupaku.wasm');
  const stamp = (bytes) => `${bytes.length} ${createHash('sha256').update(bytes).digest('hex')}`;
  const before = stamp(readFileSync(wasm));
  const name = Buffer.from('build');
  const content = Buffer.from('second');
  writeFileSync(wasm, Buffer.concat([readFileSync(wasm),
                                     Buffer.from([0, 1 + name.length + content.length, name.length]), name, content]));
  const files = Object.keys(workerIn(folder).files);
  const cmake = process.env.PAKUPAKU_CMAKE || 'cmake';
  const source = (path) => new URL(`../../${path}`, import.meta.url).pathname;
  // The page's script knows its game by the game's size and digest.
  const script = join(folder, 'main.js');
  const stamped = readFileSync(script, 'utf8');
  assert.ok(stamped.includes(before), 'the page\'s script names its game');
  writeFileSync(script, stamped.replace(before, stamp(readFileSync(wasm))));
  execFileSync(cmake, [`-DSITE=${folder}`, `-DTEMPLATE=${source('web/service_worker.js')}`,
                       `-DFILES=${files.join(',')}`, '-P', source('cmake/service_worker.cmake')]);
}

test('a new build at the same address is what the next load shows, with its own game', async () => {
  const {folder, server} = await serveCopy();
  const page = await openPage(`${server.url}?nopause`);
  const first = await untilKept(page, folder);
  buildAgain(folder);

  // The load that finds the new build still shows the one it has kept, whole,
  // and keeps to it after the new build has taken over: a game it fetches
  // now is its own build's.
  await reload(page);
  assert.equal(await page.$('meta[name="build"]'), null);
  // A browser looks for a new worker at loads and now and then, when it sees
  // fit; the test asks at once.
  await page.evaluate(async () => (await navigator.serviceWorker.getRegistration()).update().catch(() => {}));
  await untilTakenOver(page, folder);
  assert.deepEqual(await gameSections(page), []);

  // From the next load on the new build is shown, its page and its game, with
  // the server stopped: all of it from the new build's cache, the only one left.
  await server.close();
  await reload(page);
  assert.notEqual(await page.$('meta[name="build"]'), null);
  assert.deepEqual(await gameSections(page), ['second']);
  assert.notEqual(await untilKept(page, folder), first);
  await play(page, kLostGame);
  assert.deepEqual((await screen(page)).slice(-kGameOver.length), kGameOver);
  await page.browserContext().close();
});

// --- Installing ---------------------------------------------------------------

// Chromium's DevTools protocol alone tells why a page cannot be installed.
test('nothing stands in the way of installing the page, and it opens in a window of its own',
     {skip: browserName !== 'chromium' && 'installability is reported by Chromium alone'}, async () => {
  const {folder, server} = await serveCopy();
  // Pages of a browser context of their own are private, and cannot install.
  const page = await openPage(server.url, {context: browser.browser.defaultBrowserContext()});
  await untilKept(page, folder);
  const session = await page.createCDPSession();
  const {installabilityErrors} = await session.send('Page.getInstallabilityErrors');
  assert.deepEqual(installabilityErrors, []);
  const {errors, data} = await session.send('Page.getAppManifest');
  assert.deepEqual(errors, []);
  const manifest = JSON.parse(data);
  assert.equal(manifest.display, 'standalone');
  assert.equal(manifest.short_name, 'pakupaku');
  await page.close();
});

// --- The best score -----------------------------------------------------------

// The browser's answer to the request to keep the storage, and the requests
// made, counted in the page.
function answerPersistence(answer) {
  window.persistRequests = 0;
  StorageManager.prototype.persisted = async () => false;
  StorageManager.prototype.persist = async () => {
    window.persistRequests += 1;
    return answer;
  };
}

test('a saved best score asks the browser to keep the storage, and a refusal is told', async () => {
  const {server} = await serveCopy();
  for (const [answer, note] of [
    [false, 'The browser has not agreed to keep this page\'s storage: the best score may be cleared ' +
            'when space runs short.'],
    [true, ''],
  ]) {
    const page = await openPage(`${server.url}?nopause`, {beforeLoad: [answerPersistence, answer]});
    const won = script('won.txt');
    await play(page, won.slice(0, -1));
    assert.equal(await page.evaluate(() => window.persistRequests), 0, 'before the save');
    await play(page, won.slice(-1));  // the clearing: the score and its page are saved
    await page.waitForFunction(() => window.persistRequests > 0, {polling: 50});
    await page.waitForFunction((words) => document.getElementById('storage-note').textContent === words,
                               {polling: 50}, note);
    // The score file and the page are two saves: one request.
    await play(page, ['5']);
    assert.equal(await page.evaluate(() => window.persistRequests), 1, String(answer));
    await page.browserContext().close();
  }
  await server.close();
});

test('the stored high-score page is saved as a file: its stored bytes, under its own name', async () => {
  const {server} = await serveCopy();
  const downloads = mkdtempSync(join(tmpdir(), 'pakupaku-downloads-'));
  folders.push(downloads);
  const context = await browser.browser.createBrowserContext({
    downloadBehavior: {policy: 'allow', downloadPath: downloads},
  });
  const page = await openPage(`${server.url}?nopause`, {context});

  // Nothing to save yet.
  await page.click('#save-score-page');
  await page.waitForFunction(() => document.getElementById('storage-note').textContent !== '', {polling: 50});
  assert.equal(await page.$eval('#storage-note', (note) => note.textContent),
               'No high-score page has been saved yet.');

  await play(page, [...script('won.txt'), '5']);
  const stored = await storedBytes(page, kPageName);
  await page.click('#save-score-page');
  const saved = join(downloads, kPageName);
  // A browser may make the file first and write it a moment later.
  const written = () => readdirSync(downloads).includes(kPageName) && statSync(saved).size >= stored.length;
  for (let wait = 0; !written(); wait++) {
    assert.ok(wait < 100, `no whole ${kPageName} among ${readdirSync(downloads)}`);
    await new Promise((later) => setTimeout(later, 100));
  }
  assert.deepEqual(readFileSync(saved), stored);
  assert.ok(stored.includes(Buffer.from('KN848880')));
  await context.close();
  await server.close();
});

// --- The ranking --------------------------------------------------------------

test('the ranking is always asked of the network, and offline its button says it cannot be reached', async () => {
  const ranking = new RankingStandIn();
  const {folder, server} = await serveCopy({ranking});
  const page = await openPage(`${server.url}?nopause`);
  await untilKept(page, folder);
  // A load in the service worker's hands asks the host again.
  const asked = ranking.lists;
  await reload(page);
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null, {polling: 50});
  for (let wait = 0; ranking.lists === asked; wait++) {
    assert.ok(wait < 100, 'the ranking\'s list was not asked for again');
    await new Promise((later) => setTimeout(later, 100));
  }

  await server.close();
  await reload(page);
  await play(page, [...script('won.txt'), '5']);
  await page.waitForSelector('#ranking:not([hidden])');
  await page.type('#ranking input[name="name"]', 'offline');
  await page.click('#ranking button');
  await page.waitForFunction(() => /cannot be reached/.test(document.getElementById('ranking-answer').textContent),
                             {polling: 50});
  assert.equal(await page.$eval('#ranking-answer', (answer) => answer.textContent),
               'The ranking cannot be reached: the connection failed. Try again once the network is back.');
  assert.deepEqual(ranking.entries, []);
  await page.browserContext().close();
});
