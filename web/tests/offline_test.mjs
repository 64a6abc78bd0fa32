// The page offline and installed, in a real browser (Debian's chromium, headless, through
// puppeteer-core): its service worker keeps the site's files after one visit, so the page plays
// with its server stopped; a second build waits until every tab of the first is closed; a
// worker that cannot fill its cache leaves the game playing from the network. The server is
// really stopped: puppeteer's offline mode does not reach a worker's own fetches.
//
//   node offline_test.mjs CASE SITE_DIR
//
// Exit status 0 passed, 1 failed, 77 skipped (no built page, or no browser that starts here).
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

const kSkip = 77;  // the exit status that ctest reads as skipped

let support;
let stamp;
try {
  support = await import('./support.mjs');
  stamp = await import('../stamp_site.mjs');
} catch (error) {
  console.error(`SKIPPED: puppeteer-core cannot be loaded (npm ci in web/): ${error.message}`);
  process.exit(kSkip);
}
const { openPage, serve, startBrowser, waitForScreen } = support;

const kTitle = 'June 1991';
const kStakePrompt = "'How much do you wish to bet?'";
const kSecondBuild = '// the second build\n';

function check(condition, what) {
  if (!condition) throw new Error(what);
}

async function waitFor(what, test, timeoutMs = 10000) {
  for (const end = Date.now() + timeoutMs; ;) {
    const value = await test();
    if (value) return value;
    if (Date.now() > end) throw new Error(`${what}: not within ${timeoutMs / 1000} s`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

// The title painted and keys taken (a page that drops keys until then says so on #screen).
async function waitForTitle(page, timeoutMs = 10000) {
  await waitForScreen(page, kTitle, timeoutMs);
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => resolve())));
  await page.waitForFunction(() => {
    const screen = document.getElementById('screen');
    return !screen.hasAttribute('data-keys') || screen.dataset.keys === 'taken';
  }, { timeout: timeoutMs });
}

// One game of the card table from the title: a stake of 100, no third card, back at the menu.
async function playGame(page) {
  await waitForTitle(page);
  await page.keyboard.press('Space');
  await waitForScreen(page, 'Credit 1000. Your choice?');
  await page.keyboard.press('b');
  await waitForScreen(page, kStakePrompt);
  await page.keyboard.type('100');
  await page.keyboard.press('Enter');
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

function stopServer(server) {
  server.closeAllConnections();
  return new Promise((resolve) => server.close(resolve));
}

async function unreachable(url) {
  try {
    await fetch(url);
  } catch {
    return true;
  }
  return false;
}

// A copy of the built site in a scratch directory, for a server of its own.
function copySite(siteDir) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zan-offline-'));
  for (const name of fs.readdirSync(siteDir)) {
    fs.copyFileSync(path.join(siteDir, name), path.join(dir, name));
  }
  return dir;
}

function builtHash(dir) {
  return /^const kBuild = '([0-9a-f]+)';$/m.exec(fs.readFileSync(path.join(dir, 'sw.js'), 'utf8'))[1];
}

const cases = {
  // After one visit the server is stopped: a reload and a new tab play from the worker's cache.
  // The worker was registered only once the title was on the screen.
  async offline({ browser, siteDir, failures }) {
    const dir = copySite(siteDir);
    try {
      const { server, url } = await serve(dir);
      const page = await openPage(browser, failures);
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

      await stopServer(server);
      check(await unreachable(url), 'the server still answers');
      await page.reload();
      await playGame(page);
      const other = await openPage(page.browserContext(), failures);
      await other.goto(url + '?pace=0&seed=3');
      await playGame(other);
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
  },

  // A second build (one file's bytes changed, so its hash differs) served while a tab plays:
  // its worker waits, and the open tab, its reload and a tab opened meanwhile keep the first
  // build's files. Once every tab is closed the second build takes over and the first build's
  // cache is gone.
  async newBuild({ browser, siteDir, failures }) {
    const dir = copySite(siteDir);
    try {
      const { server, url } = await serve(dir);
      const first = `zan-${builtHash(dir)}`;
      const page = await openPage(browser, failures);
      await page.goto(url + '?pace=0');
      await waitForTitle(page);
      await controlled(page);
      await page.keyboard.press('Space');
      await waitForScreen(page, 'Credit 1000. Your choice?');

      fs.appendFileSync(path.join(dir, 'zan_page.js'), kSecondBuild);
      stamp.stampWorker(dir);
      stamp.precompress(dir);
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
      await other.close();
      await page.close();
      const next = await openPage(context, failures);
      await next.goto(url + '?pace=0');
      await waitFor('the second build taking over', async () =>
        JSON.stringify(await cacheNames(next)) === JSON.stringify([second]));
      await next.reload();
      await controlled(next);
      check((await fetched(next, 'zan_page.js')).endsWith(kSecondBuild),
            'the second build is not served once the first one\'s tabs are closed');
      await playGame(next);
      await stopServer(server);
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
  },

  // A worker that cannot fill its cache, with storage full or a file of the site missing on the
  // server: no worker serves the page, no half-filled cache is left, and the game plays, now and
  // after a reload.
  async cacheFails({ browser, siteDir, failures }) {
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
      const dir = copySite(siteDir);
      try {
        if (row.site) row.site(dir);
        const { server, url } = await serve(dir);
        const context = await browser.createBrowserContext();
        const page = await context.newPage();
        page.on('pageerror', (error) => failures.push(`${row.name}: page error: ${error.message}`));
        if (row.prepare) await row.prepare(page, url);
        await page.goto(url + '?pace=0');
        await waitForTitle(page, 5000);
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
        await waitForScreen(page, 'Credit 1000. Your choice?');
        await page.reload();
        await playGame(page);
        await context.close();
        await stopServer(server);
      } finally {
        fs.rmSync(dir, { recursive: true, force: true });
      }
    }
  },

  // The browser can install the page: its manifest is found and complete.
  async installable({ browser, siteDir, failures }) {
    const { server, url } = await serve(siteDir);
    try {
      const page = await openPage(browser, failures);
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
    } finally {
      await stopServer(server);
    }
  },
};

async function main() {
  const [name, siteDir] = process.argv.slice(2);
  const test = cases[name];
  if (!test || !siteDir) {
    console.error(`usage: offline_test.mjs {${Object.keys(cases).join('|')}} SITE_DIR`);
    return 2;
  }
  if (!fs.existsSync(path.join(siteDir, 'zan.wasm'))) {
    console.error(`SKIPPED: the page is not built in ${siteDir} (./zan web --out DIR builds it)`);
    return kSkip;
  }
  const browser = await startBrowser();
  if (browser === null) {
    console.error('SKIPPED: no browser can start here');
    return kSkip;
  }
  const failures = [];
  try {
    await test({ browser, siteDir, failures });
    // Errors reported late still count.
    await new Promise((resolve) => setTimeout(resolve, 100));
  } catch (error) {
    failures.push(error.stack ?? String(error));
  } finally {
    await browser.close();
  }
  for (const failure of failures) console.error(failure);
  return failures.length === 0 ? 0 : 1;
}

process.exitCode = await main();
