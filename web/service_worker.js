// The service worker that lets the page play without the network once it has
// been visited. The build writes into this file the name and the SHA-256
// digest of every other file of the site, and names the cache after all of
// them, so that one cache holds exactly one build:
// - it installs by fetching every file and checking it against its digest: a
//   host half-way through an update fails the install, which the browser tries
//   again later, rather than mixing two builds;
// - it answers from its own cache first, so the page, its scripts and the game
//   always come from the same build, with or without the network;
// - once installed it takes over at once, and the next load is the new build;
//   the caches of other builds go as it becomes active.

const kBuild = '@PAKUPAKU_BUILD@';
const kFiles = new Map(Object.entries(JSON.parse('@PAKUPAKU_FILES@')));
// Another copy of the site at another address of the same host keeps its own.
const kCachePrefix = `pakupaku ${self.registration.scope} `;
const kCacheName = kCachePrefix + kBuild;

function hex(buffer) {
  return Array.from(new Uint8Array(buffer), (byte) => byte.toString(16).padStart(2, '0')).join('');
}

async function fetchChecked(address, name, digest) {
  // Revalidated with the host, never taken from the HTTP cache unasked.
  const response = await fetch(new Request(address, {cache: 'no-cache'}));
  if (!response.ok) throw new Error(`${name}: the host answered ${response.status}`);
  const bytes = await response.clone().arrayBuffer();
  if (hex(await crypto.subtle.digest('SHA-256', bytes)) !== digest) {
    throw new Error(`${name} is not the file of build ${kBuild}`);
  }
  // Made afresh: a host that reached the file through a redirect leaves a
  // mark on the response that a navigation would refuse.
  return new Response(bytes, {headers: response.headers});
}

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(kCacheName);
    await Promise.all(Array.from(kFiles, async ([name, digest]) => {
      // The page is asked for as the visit asked for it, which the browser
      // may then hold already.
      const address = name === 'index.html' ? './' : name;
      if (!(await cache.match(name))) await cache.put(name, await fetchChecked(address, name, digest));
    }));
    await self.skipWaiting();
  })());
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys()) {
      if (name.startsWith(kCachePrefix) && name !== kCacheName) await caches.delete(name);
    }
    await self.clients.claim();
  })());
});

// The name of the site's file a request asks for, or null for anything else.
function fileOf(request) {
  if (request.method !== 'GET') return null;
  const url = new URL(request.url);
  const scope = new URL(self.registration.scope);
  if (url.origin !== scope.origin || !url.pathname.startsWith(scope.pathname)) return null;
  const name = decodeURIComponent(url.pathname.slice(scope.pathname.length));
  if (name === '' && request.mode === 'navigate') return 'index.html';
  return kFiles.has(name) ? name : null;
}

self.addEventListener('fetch', (event) => {
  const name = fileOf(event.request);
  if (name === null) return;
  event.respondWith((async () => {
    const cache = await caches.open(kCacheName);
    // A cache the browser has emptied under a live worker: the host answers.
    return (await cache.match(name)) || fetch(event.request);
  })());
});
