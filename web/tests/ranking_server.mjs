// The ranking server itself for the browser tests, when PAKUPAKU_RANKING
// names it (the native build's pakupaku-ranking): started on a free loopback
// port with a database of its own, serving the built page beside its
// ranking, and stopped with its database removed.
import assert from 'node:assert/strict';
import {spawn} from 'node:child_process';
import {mkdtempSync, rmSync} from 'node:fs';
import {createServer} from 'node:net';
import {tmpdir} from 'node:os';
import {join} from 'node:path';

// The options of a test that needs the server: skipped without it.
export const withRankingServer = {
  skip: !process.env.PAKUPAKU_RANKING && 'PAKUPAKU_RANKING does not name the ranking server',
};

// The server's address, once it answers, and a way to stop it.
export async function startRankingServer() {
  const folder = mkdtempSync(join(tmpdir(), 'pakupaku-ranking-'));
  const port = await new Promise((found) => {
    const probe = createServer().listen(0, '127.0.0.1', () => {
      const {port: free} = probe.address();
      probe.close(() => found(free));
    });
  });
  const server = spawn(process.env.PAKUPAKU_RANKING,
                       ['--listen', `127.0.0.1:${port}`, '--database', join(folder, 'ranking.db'),
                        '--site', process.env.PAKUPAKU_SITE], {stdio: 'inherit'});
  const url = `http://127.0.0.1:${port}/`;
  const stop = () => {
    server.kill();
    rmSync(folder, {recursive: true, force: true});
  };
  try {
    for (let wait = 0; ; wait++) {
      assert.ok(wait < 100, 'the ranking server does not answer');
      if (await fetch(`${url}~hakoniwa/entries.json`).then((answer) => answer.ok, () => false)) break;
      await new Promise((later) => setTimeout(later, 100));
    }
  } catch (failure) {
    stop();
    throw failure;
  }
  return {url, stop};
}
