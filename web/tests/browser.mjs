// The browser the tests drive, headless: Debian's Chromium, or Debian's
// Firefox ESR through WebDriver BiDi, as PAKUPAKU_BROWSER says (chromium by
// default).
import {mkdtempSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import puppeteer from 'puppeteer-core';
import {launchChromium} from './chromium.mjs';

export const browserName = process.env.PAKUPAKU_BROWSER || 'chromium';

async function launchFirefox() {
  const profile = mkdtempSync(join(tmpdir(), 'pakupaku-firefox-'));
  const browser = await puppeteer.launch({
    browser: 'firefox',
    protocol: 'webDriverBiDi',
    executablePath: process.env.PAKUPAKU_FIREFOX || '/usr/bin/firefox-esr',
    headless: true,
    userDataDir: profile,
  });
  return {
    browser,
    close: async () => {
      await browser.close();
      rmSync(profile, {recursive: true, force: true});
    },
  };
}

export function launchBrowser() {
  return browserName === 'firefox' ? launchFirefox() : launchChromium();
}
