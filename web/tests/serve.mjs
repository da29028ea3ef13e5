// A static server for the built page on a loopback port of the system's
// choosing, as any web host would serve it; it counts the bytes it sends.
// `alter(path, change)` serves `change(bytes)` for that file instead (null:
// not found) until it is altered back with no change.
import {createReadStream} from 'node:fs';
import {readFile, stat} from 'node:fs/promises';
import {createServer} from 'node:http';
import {extname, join, normalize} from 'node:path';

const kTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.wasm': 'application/wasm',
};

export async function serveFolder(folder) {
  const served = {bytes: 0, files: []};
  const changes = new Map();
  const server = createServer(async (request, response) => {
    try {
      const path = normalize(decodeURIComponent(new URL(request.url, 'http://x').pathname));
      const file = join(folder, path.endsWith('/') ? path + 'index.html' : path);
      const found = await stat(file);
      if (!found.isFile()) throw new Error(`${path} is no file`);
      let {size} = found;
      const change = changes.get(path);
      const body = change && change(await readFile(file));
      if (change && !body) throw new Error(`${path} is served as missing`);
      if (body) size = body.length;
      response.writeHead(200, {
        'Content-Type': kTypes[extname(file)] || 'application/octet-stream',
        'Content-Length': size,
        'Cache-Control': 'no-store',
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
