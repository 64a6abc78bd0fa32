// The page offline and installed, in a real browser (Debian's chromium, headless, through
// puppeteer-core): its service worker keeps the site's files after one visit, so the page plays
// with its server stopped; a second build waits until every tab of the first is closed; a
// worker that cannot fill its cache leaves the game playing from the network; a damaged
// download of zan.wasm is kept nowhere and fetched again once. The server really
// stops answering (it drops every connection): puppeteer's offline mode does not reach a
// worker's own fetches.
//
//   node offline_test.mjs CASE SITE_DIR
//
// Exit status 0 passed, 1 failed, 77 skipped (no built page, or no browser that starts here).
import fs from 'node:fs';
import path from 'node:path';

import { precompress, stampWorker } from '../stamp_site.mjs';
import { check, freshPage, kStakePrompt, menu, openPage, runCase, toMenu, typeLine, waitFor,
  waitForScreen, waitForTitle } from './support.mjs';

const kSecondBuild = '// the second build\n';
// A second build that a tab shows it runs.
const kSecondBuildMark = '\nwindow.zanSecondBuild = true;\n';
const kUpdateLine = 'A new version is ready: close this game\'s other tabs, or press Update';

// One game of the card table from the title: a stake of 100, no third card, back at the menu.
async function playGame(page) {
  await toMenu(page);
  await page.keyboard.press('b');
  await waitForScreen(page, kStakePrompt);
  await typeLine(page, '100');
  await waitForScreen(page, "'Another card, Yes or No?'");
  await page.keyboard.press('n');
  await waitForScreen(page, "'Do you want to play again, yes?'");
  await page.keyboard.press('n');
  await waitForScreen(page, /Credit (1100|900|1000)\. Your choice\?/);
}

// The page's worker active and serving this tab.
async function controlled(page) {
  await waitFor('the page served by its worker',
                () => page.evaluate(() => navigator.serviceWorker.controller !== null));
}

function cacheNames(page) {
  return page.evaluate(async () => (await caches.keys()).filter((name) => name.startsWith('zan-')));
}

// The bytes of the site's file `name` as this tab gets it now.
function fetched(page, name) {
  return page.evaluate(async (file) => (await fetch(file)).text(), name);
}

async function unreachable(url) {
  try {
    await fetch(url);
  } catch {
    return true;
  }
  return false;
}

function builtHash(dir) {
  return /^const kBuild = '([0-9a-f]+)';$/m.exec(fs.readFileSync(path.join(dir, 'sw.js'), 'utf8'))[1];
}

// Waits until the second build's worker has taken over from the first, as seen from `page` (an
// empty tab of the same browser context) through the DevTools protocol. A tab of the site opened
// before that, while the browser still counts a closed tab as the first worker's, would be
// served by the first worker and keep the second one waiting for as long as it stays open.
async function waitForTakeOver(page) {
  const session = await page.createCDPSession();
  const versions = new Map();
  session.on('ServiceWorker.workerVersionUpdated', ({ versions: updated }) => {
    for (const version of updated) versions.set(version.versionId, version);
  });
  await session.send('ServiceWorker.enable');
  await waitFor('the second build\'s worker taking over once no tab is open', () => {
    const live = [...versions.values()].filter((version) => version.status !== 'redundant');
    return live.length === 1 && live[0].status === 'activated';
  });
  await session.detach();
}

// The site in `dir` on a server of the case's own that answers each request for zan.wasm that
// `damage(request, asked)` picks with the file's first half only. `asked` holds each request for
// zan.wasm as it came: its Cache-Control and whether it was answered damaged.
async function damagingServer(serve, dir, damage) {
  const whole = fs.readFileSync(path.join(dir, 'zan.wasm'));
  const half = whole.subarray(0, Math.floor(whole.length / 2));
  const asked = [];
  const answer = (request, response) => {
    if (new URL(request.url, 'http://127.0.0.1').pathname !== '/zan.wasm') return false;
    const damaged = damage(request, asked);
    asked.push({ cacheControl: request.headers['cache-control'] ?? '', damaged });
    if (!damaged) return false;
    response.writeHead(200, { 'Content-Type': 'application/wasm', 'Cache-Control': 'no-cache',
                              'Content-Length': half.length });
    response.end(half);
    return true;
  };
  return { ...await serve(dir, { answer }), asked };
}

// The worker's install given up: no worker installing, waiting or serving `page`.
async function installGivenUp(page, what) {
  await waitFor(`${what}: the worker's install given up`, () => page.evaluate(async () => {
    const registration = await navigator.serviceWorker.getRegistration();
    return registration === undefined ||
           (registration.installing === null && registration.waiting === null);
  }));
  check(await page.evaluate(() => navigator.serviceWorker.controller === null),
        `${what}: a worker serves the page`);
  check((await cacheNames(page)).length === 0, `${what}: a cache is left: ${await cacheNames(page)}`);
}

const kDamaged = 'zan.wasm, the game\'s program, is damaged';

const cases = {
  // After one visit the server is stopped: a reload and a new tab play from the worker's cache.
  // The worker was registered only once the title was on the screen.
  async offline({ page, failures, copySite, serve }) {
    const dir = copySite();
    const { url, stop } = await serve(dir);
    await page.evaluateOnNewDocument(() => {
      const register = navigator.serviceWorker.register.bind(navigator.serviceWorker);
      navigator.serviceWorker.register = (...args) => {
        const rows = window.zanTerm.buffer.active;
        let title = false;
        for (let y = 0; y < window.zanTerm.rows; ++y) {
          title ||= rows.getLine(y).translateToString(true).includes('June 1991');
        }
        window.zanRegistered = { title };
        return register(...args);
      };
    });
    await page.goto(url + '?pace=0');
    await waitForTitle(page);
    await controlled(page);
    const registered = await page.evaluate(() => window.zanRegistered);
    check(registered && registered.title, `the worker was registered before the title: ${
      JSON.stringify(registered)}`);
    check(JSON.stringify(await cacheNames(page)) === JSON.stringify([`zan-${builtHash(dir)}`]),
          `the caches are ${await cacheNames(page)}`);

    stop();
    check(await unreachable(url), 'the server still answers');
    await page.reload();
    await playGame(page);
    const other = await openPage(page.browserContext(), failures);
    await other.goto(url + '?pace=0&seed=3');
    await playGame(other);
  },

  // A second build (one file's bytes changed, so its hash differs) served while a tab plays:
  // its worker waits, and the open tab, its reload and a tab opened meanwhile keep the first
  // build's files. Once every tab is closed the second build takes over and the first build's
  // cache is gone.
  async newBuild({ page, failures, copySite, serve }) {
    const dir = copySite();
    const { url } = await serve(dir);
    const first = `zan-${builtHash(dir)}`;
    await page.goto(url + '?pace=0');
    await waitForTitle(page);
    await controlled(page);
    await page.keyboard.press('Space');
    await menu(page);

    fs.appendFileSync(path.join(dir, 'zan_page.js'), kSecondBuild);
    stampWorker(dir);
    precompress(dir);
    const second = `zan-${builtHash(dir)}`;
    check(second !== first, `one file changed and the cache name stays ${first}`);
    check((await fetch(url + 'zan_page.js').then((r) => r.text())).endsWith(kSecondBuild),
          'the server does not send the second build');

    await page.evaluate(async () => (await navigator.serviceWorker.getRegistration()).update());
    await waitFor('the second build\'s worker waiting', () => page.evaluate(
        async () => (await navigator.serviceWorker.getRegistration()).waiting !== null));
    const names = await cacheNames(page);
    check(names.includes(first) && names.includes(second), `the caches are ${names}`);
    check(!(await fetched(page, 'zan_page.js')).endsWith(kSecondBuild),
          'the playing tab is given the second build');
    await page.keyboard.press('b');
    await waitForScreen(page, kStakePrompt);

    const other = await openPage(page.browserContext(), failures);
    await other.goto(url + '?pace=0');
    await waitForTitle(other);
    check(!(await fetched(other, 'zan_page.js')).endsWith(kSecondBuild),
          'a tab opened beside the playing one is given the second build');
    await page.bringToFront();
    await page.reload();
    await playGame(page);
    check(!(await fetched(page, 'zan_page.js')).endsWith(kSecondBuild),
          'the reloaded tab is given the second build');

    const context = page.browserContext();
    const next = await openPage(context, failures);
    await other.close();
    await page.close();
    await waitForTakeOver(next);
    await next.goto(url + '?pace=0');
    await waitFor('the first build\'s cache removed', async () =>
      JSON.stringify(await cacheNames(next)) === JSON.stringify([second]));
    await controlled(next);
    check((await fetched(next, 'zan_page.js')).endsWith(kSecondBuild),
          'the second build is not served once the first one\'s tabs are closed');
    await playGame(next);
  },

  // A second build served while two tabs of the first play: both say a new version is ready,
  // and Update in one has its worker take over. Both tabs then reload into the second build, and
  // neither asks for any file before its reload (which the new worker serves).
  async update({ page, failures, copySite, serve }) {
    const dir = copySite();
    const { url } = await serve(dir);
    await page.goto(url + '?pace=0');
    await waitForTitle(page);
    await controlled(page);
    const other = await openPage(page.browserContext(), failures, { name: 'the other tab' });
    await other.goto(url + '?pace=0&seed=2');
    await waitForTitle(other);
    await controlled(other);

    fs.appendFileSync(path.join(dir, 'zan_page.js'), kSecondBuildMark);
    stampWorker(dir);
    precompress(dir);
    await page.evaluate(async () => (await navigator.serviceWorker.getRegistration()).update());
    const tabs = [['the first tab', page], ['the other tab', other]];
    for (const [name, tab] of tabs) {
      await waitFor(`${name} saying a new version is ready`, () => tab.evaluate((line) =>
        document.getElementById('messages').innerText.includes(line), kUpdateLine));
    }
    // Each tab's requests from the press on, and whether it is its own reload.
    const asked = new Map(tabs.map(([name, tab]) => {
      const requests = [];
      tab.on('request', (request) => requests.push({
        url: request.url(), reload: request.isNavigationRequest() && request.frame() === tab.mainFrame(),
      }));
      return [name, requests];
    }));
    await other.bringToFront();
    await other.click('#update button');
    for (const [name, tab] of tabs) {
      // Looked at, as a player who plays it would: a tab behind another paints no frame.
      await tab.bringToFront();
      await waitFor(`${name} showing the second build`, () =>
        tab.evaluate(() => window.zanSecondBuild === true).catch(() => false));
      await waitForTitle(tab);
      const requests = asked.get(name);
      check(requests.length > 0 && requests[0].reload,
            `${name} asked for ${requests.map((r) => r.url).join(' ')} before its reload`);
    }
    check(JSON.stringify(await cacheNames(page)) === JSON.stringify([`zan-${builtHash(dir)}`]),
          `the caches are ${await cacheNames(page)}`);
    await playGame(other);
  },

  // A worker that cannot fill its cache, with storage full or a file of the site missing on the
  // server: no worker serves the page, no half-filled cache is left, and the game plays, now and
  // after a reload.
  async cacheFails({ browser, failures, copySite, serve }) {
    const rows = [
      { name: 'storage full',
        prepare: async (page, url) => {
          const client = await page.createCDPSession();
          await client.send('Storage.overrideQuotaForOrigin',
                            { origin: new URL(url).origin, quotaSize: 1 });
        } },
      { name: 'a file missing on the server',
        site: (dir) => fs.rmSync(path.join(dir, 'LICENSE.txt')) },
    ];
    for (const row of rows) {
      const dir = copySite();
      if (row.site) row.site(dir);
      const { url } = await serve(dir);
      const page = await freshPage(browser, failures, { tolerant: true, name: row.name });
      if (row.prepare) await row.prepare(page, url);
      await page.goto(url + '?pace=0');
      await waitForTitle(page).catch((error) => {
        throw new Error(`${row.name}: ${error.message}`);
      });
      await waitFor(`${row.name}: the worker's install given up`, () => page.evaluate(async () => {
        const registration = await navigator.serviceWorker.getRegistration();
        return registration === undefined ||
               (registration.installing === null && registration.waiting === null);
      }));
      check(await page.evaluate(() => navigator.serviceWorker.controller === null),
            `${row.name}: a worker serves the page`);
      check((await cacheNames(page)).length === 0,
            `${row.name}: a cache is left: ${await cacheNames(page)}`);
      await page.keyboard.press('Space');
      await menu(page);
      await page.reload();
      await playGame(page);
      await page.browserContext().close();
    }
  },

  // zan.wasm damaged on the way. Once, for the worker's install (asked anew, so with
  // Cache-Control: no-cache): the install fails and keeps nothing, the next visit installs and
  // the page then plays offline. Once, for the page: it asks the server once more, past the
  // browser's cache, and plays. Always: the screen says the program is damaged, after one
  // second request and no third.
  async damagedDownload({ browser, failures, copySite, serve }) {
    const fresh = (what) => freshPage(browser, failures, { tolerant: true, name: what });
    {
      const what = 'damaged once for the worker';
      const server = await damagingServer(serve, copySite(), (request, asked) =>
        request.headers['cache-control'] === 'no-cache' && !asked.some((a) => a.damaged));
      const page = await fresh(what);
      await page.goto(server.url + '?pace=0');
      await waitForTitle(page);
      await waitFor(`${what}: the damaged copy sent`, () => server.asked.some((a) => a.damaged));
      await installGivenUp(page, what);
      await page.reload();
      await waitForTitle(page);
      await controlled(page);
      server.stop();
      check(await unreachable(server.url), `${what}: the server still answers`);
      await page.reload();
      await playGame(page);
      check(!(await page.$eval('#messages', (e) => e.innerText)).includes('damaged'),
            `${what}: the page says something is damaged`);
      await page.browserContext().close();
    }
    {
      const what = 'damaged once for the page';
      const server = await damagingServer(serve, copySite(), (request, asked) => asked.length === 0);
      const page = await fresh(what);
      await page.goto(server.url + '?pace=0');
      await playGame(page);
      const [first, second] = server.asked;
      check(first.damaged && second && !second.damaged && second.cacheControl === 'no-cache',
            `${what}: zan.wasm was asked for ${JSON.stringify(server.asked)}`);
      await page.browserContext().close();
    }
    {
      const what = 'damaged always';
      const server = await damagingServer(serve, copySite(), () => true);
      const page = await fresh(what);
      await page.goto(server.url + '?pace=0');
      const shown = await waitForScreen(page, (text) => text.includes('Reload the page to try again.'));
      check(shown.replace(/\s+/g, ' ').includes(kDamaged), `${what}: the screen shows\n${shown}`);
      check(server.asked.length === 2 && server.asked[1].cacheControl === 'no-cache',
            `${what}: zan.wasm was asked for ${JSON.stringify(server.asked)}`);
      await page.browserContext().close();
    }
  },

  // The browser can install the page: its manifest is found and complete.
  async installable({ page, url }) {
    await page.goto(url + '?pace=0');
    await waitForTitle(page);
    await controlled(page);
    const client = await page.createCDPSession();
    const manifest = await client.send('Page.getAppManifest');
    check(manifest.url.endsWith('/manifest.webmanifest') && manifest.errors.length === 0,
          `the manifest: ${JSON.stringify(manifest)}`);
    const { installabilityErrors } = await client.send('Page.getInstallabilityErrors');
    check(installabilityErrors.length === 0,
          `not installable: ${JSON.stringify(installabilityErrors)}`);
    const icon = await page.evaluate(async () => (await fetch('icon.svg')).headers.get('Content-Type'));
    check(icon === 'image/svg+xml', `the icon is served as ${icon}`);
  },
};

await runCase(cases, { script: 'offline_test.mjs' });
