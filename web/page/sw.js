// The page's service worker: it keeps every file of the site in a cache named after a hash of
// their bytes and serves them from there, so that after one visit the page plays with no
// network. A new build's worker (new bytes, new name) fills its own cache beside the old one and
// then waits, as service workers do, until no tab of the page is open: a tab never mixes the
// files of two builds. When it takes over it removes the caches of earlier builds.
'use strict';

// Stamped into the site's copy when the site is built (web/stamp_site.mjs).
const kBuild = 'unstamped';
const kFiles = [];

const kPrefix = 'zan-';
const kCache = kPrefix + kBuild;

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(kCache);
    try {
      // Asked of the server anew, not of the browser's HTTP cache, which may hold another
      // build's copy.
      await cache.addAll(kFiles.map((name) => new Request(name, { cache: 'reload' })));
    } catch (error) {
      // A cache that cannot be filled (storage full, a file missing on the server) is no
      // cache: the install fails, the page goes on from the network as before.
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
    // it alone too.
    await self.clients.claim();
  })());
});

// The site's file that `url` names, or null for anything else (which goes to the network).
function siteFile(url) {
  const scope = new URL(self.registration.scope);
  if (url.origin !== scope.origin || !url.pathname.startsWith(scope.pathname)) return null;
  const name = url.pathname.slice(scope.pathname.length) || 'index.html';
  return kFiles.includes(name) ? name : null;
}

self.addEventListener('fetch', (event) => {
  if (event.request.method !== 'GET') return;
  const name = siteFile(new URL(event.request.url));
  if (name === null) return;
  event.respondWith((async () => {
    const kept = await (await caches.open(kCache)).match(name);
    return kept ?? fetch(event.request);
  })());
});
