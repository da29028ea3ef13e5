// Debian's Firefox ESR, headless, driven through WebDriver BiDi.
import {mkdtempSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import puppeteer from 'puppeteer-core';

export async function launchFirefox() {
  const profile = mkdtempSync(join(tmpdir(), 'pakupaku-firefox-'));
  const browser = await puppeteer.launch({
    browser: 'firefox', protocol: 'webDriverBiDi', headless: true, userDataDir: profile,
    executablePath: process.env.PAKUPAKU_FIREFOX || '/usr/bin/firefox-esr',
  });
  return {browser, close: async () => {
    await browser.close();
    rmSync(profile, {recursive: true, force: true});
  }};
}
