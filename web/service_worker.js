// The service worker that lets the page play without the network once it has
// been visited. The build writes into this file the name and the SHA-256
// digest of every other file of the site, and names the cache after all of
// them, so that one cache holds exactly one build:
// - it installs by fetching every file and checking it against its digest: a
//   host half-way through an update fails the install, which the browser tries
//   again later, rather than mixing two builds;
// - it answers from the cache first, with or without the network; anything
//   else of the host (the ranking a host may keep beside the game) is left to
//   the network, never kept;
// - once installed it takes over at once, and the next load is the new build;
// - a page keeps to the files of the build it was loaded from, even after a
//   newer worker has taken over, so that the page, its scripts and the game
//   always come from one build; the cache of an older build goes once no page
//   of it is open.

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
    await cache.put(kInstalledKey, new Response(String(Date.now())));
    await self.skipWaiting();
  })());
});

// The pages open from each build: their ids, kept in the build's own cache, so
// that a worker that took over, or one started afresh, still knows them.
const kPagesKey = new URL('?pages-of-this-build', self.registration.scope).href;
// When the build's cache was complete: a worker removes older builds only,
// never the one that is taking over from it, nor one still being filled.
const kInstalledKey = new URL('?installed', self.registration.scope).href;
const buildOfPage = new Map();  // page id -> the name of its build's cache
let pagesWritten = Promise.resolve();

async function pagesIn(cache) {
  const listed = await cache.match(kPagesKey);
  return new Set(listed ? await listed.json() : []);
}

async function openPages() {
  const windows = await self.clients.matchAll({includeUncontrolled: true, type: 'window'});
  return new Set(windows.map((page) => page.id));
}

// Notes a page loaded from this worker's build, forgetting closed ones.
function notePage(id) {
  buildOfPage.set(id, kCacheName);
  pagesWritten = pagesWritten.then(async () => {
    const cache = await caches.open(kCacheName);
    const open = await openPages();
    const pages = [...(await pagesIn(cache))].filter((page) => open.has(page));
    await cache.put(kPagesKey, new Response(JSON.stringify([...pages, id])));
  });
  return pagesWritten;
}

// The cache of the build a page came from; this worker's own for a page it
// cannot place, such as the one that first installed it.
async function cacheOf(id) {
  if (!buildOfPage.has(id)) {
    let found = kCacheName;
    for (const name of await caches.keys()) {
      if (name.startsWith(kCachePrefix) && (await pagesIn(await caches.open(name))).has(id)) found = name;
    }
    buildOfPage.set(id, found);
  }
  return caches.open(buildOfPage.get(id));
}

async function installedAt(cache) {
  const stamp = await cache.match(kInstalledKey);
  return stamp ? Number(await stamp.text()) : Infinity;
}

async function removeOldBuilds() {
  const open = await openPages();
  const mine = await installedAt(await caches.open(kCacheName));
  for (const name of await caches.keys()) {
    if (!name.startsWith(kCachePrefix) || name === kCacheName) continue;
    const cache = await caches.open(name);
    if ((await installedAt(cache)) >= mine) continue;
    const pages = await pagesIn(cache);
    if (![...pages].some((page) => open.has(page))) await caches.delete(name);
  }
}

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    await removeOldBuilds();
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
  const {request} = event;
  const name = fileOf(request);
  if (name === null) return;
  const navigation = request.mode === 'navigate';
  if (navigation && event.resultingClientId) {
    // The page this load replaces is gone a moment later, and its build's
    // cache with it when it was the last one.
    event.waitUntil(notePage(event.resultingClientId)
                        .then(() => new Promise((later) => setTimeout(later, 1000)))
                        .then(removeOldBuilds));
  }
  event.respondWith((async () => {
    const cache = navigation ? await caches.open(kCacheName) : await cacheOf(event.clientId);
    // A cache the browser has emptied under a live worker: the host answers.
    return (await cache.match(name)) || fetch(request);
  })());
});
