// The page's service worker: it keeps every file of the site in a cache named after a hash of
// their bytes and serves them from there, so that after one visit the page plays with no
// network. Each file it keeps is checked against the SHA-256 the build stamped here: a server
// or a proxy that sends another copy (cut short, another build's) fails the install, which keeps
// no cache, and the next visit tries again. A new build's worker (new bytes, new name) fills
// its own cache beside the old one and then waits, as service workers do, until no tab of the
// page is open or a tab's Update tells it to take over: a tab never mixes the files of two
// builds. When it takes over it removes the caches of earlier builds.
'use strict';

// Stamped into the site's copy when the site is built (web/stamp_site.mjs): the build's hash,
// and each file's SHA-256 (in hex) by name.
const kBuild = 'unstamped';
const kFiles = {};

const kPrefix = 'zan-';
const kCache = kPrefix + kBuild;
// What a tab of the page posts to a waiting worker to have it take over at once.
const kTakeOver = 'zan-take-over';

async function sha256(bytes) {
  const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
  return Array.from(digest, (byte) => byte.toString(16).padStart(2, '0')).join('');
}

// The server's copy of the site's file `name`, asked of it anew, not of the browser's HTTP
// cache (which may hold another build's copy), and only if its bytes are this build's.
async function fetchChecked(name) {
  const response = await fetch(new Request(name, { cache: 'reload' }));
  if (!response.ok) throw new Error(`${name}: HTTP ${response.status}`);
  const kept = response.clone();
  const digest = await sha256(await response.arrayBuffer());
  if (digest !== kFiles[name]) {
    throw new Error(`${name}: the server sent other bytes than this build's (SHA-256 ${digest})`);
  }
  return kept;
}

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const names = Object.keys(kFiles);
    // Every file fetched and checked before the cache is made: a file missing on the server
    // or damaged on the way fails the install, and there is no cache to remove.
    const responses = await Promise.all(names.map(fetchChecked));
    const cache = await caches.open(kCache);
    try {
      await Promise.all(names.map((name, n) => cache.put(name, responses[n])));
    } catch (error) {
      // A cache that cannot be filled (storage full) is no cache: the install fails, the page
      // goes on from the network as before.
      await caches.delete(kCache);
      throw error;
    }
  })());
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys()) {
      if (name.startsWith(kPrefix) && name !== kCache) await caches.delete(name);
    }
    // The tab of a first visit is served from here from now on, so that a later build leaves
    // it alone too; after an Update the old build's tabs are, and each reloads itself.
    await self.clients.claim();
  })());
});

self.addEventListener('message', (event) => {
  if (event.data === kTakeOver) self.skipWaiting();
});

// The site's file that `url` names, or null for anything else (which goes to the network).
function siteFile(url) {
  const scope = new URL(self.registration.scope);
  if (url.origin !== scope.origin || !url.pathname.startsWith(scope.pathname)) return null;
  const name = url.pathname.slice(scope.pathname.length) || 'index.html';
  return Object.hasOwn(kFiles, name) ? name : null;
}

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET') return;
  // A file the page asks for anew (cache: 'reload': it found the copy it had damaged) goes
  // past the cache, to the server.
  if (request.cache === 'reload' && request.mode !== 'navigate') return;
  const name = siteFile(new URL(request.url));
  if (name === null) return;
  event.respondWith((async () => {
    const kept = await (await caches.open(kCache)).match(name);
    return kept ?? fetch(request);
  })());
});
