// Driving the built page as a player does, for the browser tests: opening it,
// typing answers and waiting for the game's next read, reading the terminal's
// lines and the files the page has stored.
import {readFileSync} from 'node:fs';
import {watchContentPolicy} from './content_policy.mjs';

// The scripted games the whole-program tests play, read from their one place
// (tests/games/README.md says what each plays): one answer a line.
export function script(name) {
  const text = readFileSync(new URL(`../../tests/games/${name}`, import.meta.url), 'utf8');
  return text.split('\n').slice(0, -1);
}

// The record the page sends for a game of `lines` typed at its terminal: the
// header of a record made at a terminal, then each line as the game read it,
// ended by CR LF.
export const recordOfLines = (lines) =>
  Buffer.from(`pakupaku record 1 terminal\n${lines.map((line) => `${line}\r\n`).join('')}`);

// Opens `url` in a page of `context` (a fresh one unless given), with
// `beforeLoad` ([function, argument]) run in every document before its own
// scripts, and waits for the game's first question.
export async function openPage(browser, url, {context, beforeLoad} = {}) {
  context ??= await browser.browser.createBrowserContext();
  const page = await context.newPage();
  await watchContentPolicy(page);
  if (beforeLoad) await page.evaluateOnNewDocument(...beforeLoad);
  await page.goto(url);
  await untilTheGameWaits(page, 0);
  return page;
}

// Waits until the game asks for more than `reads` reads, with the terminal
// there to take the keys, or has ended. It polls on a timer: a page in a
// background tab draws no frames to poll on.
export async function untilTheGameWaits(page, reads) {
  await page.waitForFunction(
      (before) => {
        const run = window.pakupaku?.run;
        return run && (run.status !== null || (run.lines.reads > before && run.lines.waiting !== null &&
                                               document.activeElement === window.pakupaku.terminal?.textarea));
      },
      {polling: 50}, reads);
}

// Types the keys of `text`, then `end` (Enter unless told), and waits for the
// game's next read or its end.
export async function type(page, text, end = 'Enter') {
  const reads = await page.evaluate(() => pakupaku.run.lines.reads);
  await page.keyboard.type(text);
  await page.keyboard.press(end);
  await untilTheGameWaits(page, reads);
}

export async function play(page, lines) {
  for (const line of lines) await type(page, line);
}

// The terminal's lines, once everything written has been shown.
export function screen(page) {
  return page.evaluate(async () => {
    await new Promise((shown) => pakupaku.terminal.write('', shown));
    const buffer = pakupaku.terminal.buffer.active;
    const lines = [];
    for (let row = 0; row < buffer.length; row++) lines.push(buffer.getLine(row).translateToString(true));
    while (lines.length > 0 && lines.at(-1) === '') lines.pop();
    return lines;
  });
}

export function endStatus(page) {
  return page.evaluate(() => pakupaku.run.status);
}

// The player comes back to the page's tab, if another was in front: a page
// out of sight draws nothing, and its terminal takes the focus once it has
// drawn.
export async function reload(page) {
  await page.bringToFront();
  await page.reload();
  await untilTheGameWaits(page, 0);
}

// Where the page keeps its files: the layout of the files' database, which
// builds of the page have always kept to (web/storage.js).
export const kStoredLayout = {database: '/save', version: 21, store: 'FILE_DATA', index: 'timestamp'};

// The bytes the page's storage holds for the file `name`, as a Buffer, or
// null when it holds none. Looking makes no database.
export async function storedBytes(page, name) {
  const bytes = await page.evaluate(async (layout, file) => {
    if (!(await indexedDB.databases()).some((database) => database.name === layout.database)) return null;
    const database = await new Promise((opened, failed) => {
      const opening = indexedDB.open(layout.database);
      opening.onsuccess = () => opened(opening.result);
      opening.onerror = () => failed(opening.error);
    });
    try {
      const record = await new Promise((read, failed) => {
        const request = database.transaction(layout.store).objectStore(layout.store)
                            .get(`${layout.database}/${file}`);
        request.onsuccess = () => read(request.result);
        request.onerror = () => failed(request.error);
      });
      return record && record.contents ? Array.from(record.contents) : null;
    } finally {
      database.close();
    }
  }, kStoredLayout, name);
  return bytes && Buffer.from(bytes);
}

// The stored file `name` decoded from the game's code page, or null.
export async function storedText(page, name) {
  const bytes = await storedBytes(page, name);
  return bytes && new TextDecoder('shift_jis').decode(bytes);
}
