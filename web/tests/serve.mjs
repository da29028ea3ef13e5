// A static server for the built page on a loopback port of the system's
// choosing, as any web host would serve it; it counts the bytes it sends.
// Like most hosts it names each version of a file (ETag) and asks the browser
// to check with it before using a copy it holds, which costs no body when the
// file is unchanged. `alter(path, change)` serves `change(bytes)` for that
// file instead (null: not found), never named, until it is altered back with
// no change. With `ranking` (ranking_stand_in.mjs), it also answers the
// ranking's addresses, as a host that keeps the ranking beside the page does.
import {createReadStream} from 'node:fs';
import {readFile, stat} from 'node:fs/promises';
import {createServer} from 'node:http';
import {extname, join, normalize} from 'node:path';

const kTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
  '.webmanifest': 'application/manifest+json',
};

export async function serveFolder(folder, {ranking = null} = {}) {
  const served = {bytes: 0, files: []};
  const changes = new Map();
  const server = createServer(async (request, response) => {
    try {
      const path = normalize(decodeURIComponent(new URL(request.url, 'http://x').pathname));
      if (ranking && (await ranking.answer(request, response, path))) return;
      const file = join(folder, path.endsWith('/') ? path + 'index.html' : path);
      const found = await stat(file);
      if (!found.isFile()) throw new Error(`${path} is no file`);
      let {size} = found;
      const change = changes.get(path);
      const body = change && change(await readFile(file));
      if (change && !body) throw new Error(`${path} is served as missing`);
      if (body) size = body.length;
      const tag = body ? null : `"${size}-${found.mtimeMs}"`;
      if (tag && request.headers['if-none-match'] === tag) {
        response.writeHead(304, {'ETag': tag, 'Cache-Control': 'no-cache'}).end();
        return;
      }
      response.writeHead(200, {
        'Content-Type': kTypes[extname(file)] || 'application/octet-stream',
        'Content-Length': size,
        'Cache-Control': 'no-cache',
        ...(tag && {'ETag': tag}),
      });
      served.bytes += size;
      served.files.push(path);
      if (body) response.end(body);
      else createReadStream(file).pipe(response);
    } catch {
      response.writeHead(404).end();
    }
  });
  await new Promise((listening) => server.listen(0, '127.0.0.1', listening));
  return {
    url: `http://127.0.0.1:${server.address().port}/`,
    served,
    alter: (path, change) => (change ? changes.set(path, change) : changes.delete(path)),
    close: () => new Promise((closed) => server.close(closed)),
  };
}
