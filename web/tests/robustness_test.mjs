// The page where things go wrong around it, in a real browser (Debian's chromium, headless,
// through puppeteer-core): addresses with other sites' tags in them, storage that fails or never
// answers, two tabs at once, files missing from the server, large pastes, and the player's own
// files going in and out. The screen is read from xterm.js's buffer.
//
//   node robustness_test.mjs CASE SITE_DIR [NATIVE_ZANPLAY]
//
// Exit status 0 passed, 1 failed, 77 skipped (no built page, no browser that starts here, or for
// a case that needs the native zanplay, none).
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

const kSkip = 77;  // the exit status that ctest reads as skipped

let support;
try {
  support = await import('./support.mjs');
} catch (error) {
  console.error(`SKIPPED: puppeteer-core cannot be loaded (npm ci in web/): ${error.message}`);
  process.exit(kSkip);
}
const { messages, openPage, screenText, serve, startBrowser, waitForScreen } = support;

const kTitle = 'June 1991';
const kStakePrompt = "'How much do you wish to bet?'";
const kNotKept = 'will not be kept';

class Skip extends Error {}

function check(condition, what) {
  if (!condition) throw new Error(what);
}

async function menu(page, credit = 1000) {
  return waitForScreen(page, `Credit ${credit}. Your choice?`);
}

async function toMenu(page, credit = 1000) {
  await waitForScreen(page, kTitle);
  await page.keyboard.press('Space');
  await menu(page, credit);
}

async function typeLine(page, text) {
  await page.keyboard.type(text);
  await page.keyboard.press('Enter');
}

// From the menu into the key editor, key `n` set to `text`, and back to the menu.
async function setKey(page, n, text) {
  await page.keyboard.press('k');
  await waitForScreen(page, 'Which key to change?');
  await typeLine(page, String(n));
  await waitForScreen(page, `KEY ${n} -`);
  await typeLine(page, text);
  await waitForScreen(page, new RegExp(`F${n} {1,2}${text}`));
  await typeLine(page, '0');
  await menu(page);
}

// The key editor's list as a map of key number to text, then back to the menu.
async function keyList(page) {
  await page.keyboard.press('k');
  const shown = await waitForScreen(page, 'Which key to change?');
  await typeLine(page, '0');
  await menu(page);
  const keys = {};
  for (const match of shown.matchAll(/^F(\d+) {1,2}(.*)$/gm)) keys[match[1]] = match[2].trimEnd();
  return keys;
}

// A page in a browser context of its own: storage as on a first visit.
async function freshPage(browser, failures) {
  const context = await browser.createBrowserContext();
  return openPage(context, failures);
}

// A page whose failed loads and console errors are expected: only uncaught errors fail the test.
async function tolerantPage(browser, failures) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  page.on('pageerror', (error) => failures.push(`page error: ${error.message}`));
  return page;
}

function noticesOf(said, text) {
  return said.split('\n').filter((line) => line.includes(text));
}

const cases = {
  // Other sites' tags in the address are named and ignored; names are matched exactly; the
  // page's own options never reach zanplay; ?help lists the options.
  async addressOptions({ browser, url, failures }) {
    const rows = [
      { query: '?utm_source=mail&fbclid=Iw4R&seed=3&pace=0', credit: 1000,
        ignored: 'utm_source, fbclid' },
      { query: '?Credit=500&pace=0', credit: 1000, ignored: 'Credit' },
      { query: '?colour=red&credit=700&colour=blue', credit: 700, ignored: 'colour' },
      { query: '?help&reader=1&credit=600&pace=0', credit: 600, ignored: null, help: true },
      { query: '?credit=800&pace=0', credit: 800, ignored: null },
    ];
    for (const row of rows) {
      const page = await freshPage(browser, failures);
      await page.goto(url + row.query);
      await toMenu(page, row.credit);
      const said = await messages(page);
      const lines = noticesOf(said, 'ignored');
      if (row.ignored === null) {
        check(lines.length === 0, `${row.query}: ${said}`);
      } else {
        check(lines.length === 1 && lines[0].includes(`ignored: ${row.ignored} (`),
              `${row.query}: the ignored names are not said once:\n${said}`);
      }
      check(!said.includes('unknown option'), `${row.query}: zanplay was given another name`);
      const help = said.includes('seed=N') && said.includes('credit=N') &&
                   said.includes('pace=MICROSECONDS') && said.includes('reader=1');
      check(help === Boolean(row.help), `${row.query}: the options are ${help ? '' : 'not '}listed`);
      await page.close();
    }
  },

  // Storage that fails in each of three ways: the title within 5 s, one line saying keys and the
  // passport will not be kept, and a key edit that works from memory.
  async storageFails({ browser, url, failures }) {
    const rows = [
      { name: 'the write aborts with QuotaExceededError',
        prepare: async (page) => {
          const client = await page.createCDPSession();
          await client.send('Storage.overrideQuotaForOrigin',
                            { origin: new URL(url).origin, quotaSize: 1 });
        } },
      { name: 'no window.indexedDB',
        prepare: (page) => page.evaluateOnNewDocument(() => {
          delete window.indexedDB;
          Object.defineProperty(window, 'indexedDB', { value: undefined });
        }) },
      { name: 'indexedDB.open never answers',
        prepare: (page) => page.evaluateOnNewDocument(() => {
          IDBFactory.prototype.open = () => ({});
        }) },
    ];
    for (const row of rows) {
      const page = await freshPage(browser, failures);
      await row.prepare(page);
      await page.goto(url + '?pace=0');
      await waitForScreen(page, kTitle, 5000).catch((error) => {
        throw new Error(`${row.name}: ${error.message}`);
      });
      await page.keyboard.press('Space');
      await menu(page);
      await setKey(page, 4, 'FOR NOW');
      await page.keyboard.press('b');
      await waitForScreen(page, kStakePrompt);
      await page.keyboard.press('F4');
      await waitForScreen(page, `${kStakePrompt} FOR NOW`);
      const said = await messages(page);
      check(noticesOf(said, kNotKept).length === 1, `${row.name}: the notice is not said once:\n${said}`);
      check(!said.includes('cannot write') && !said.includes('Aborted'), `${row.name}:\n${said}`);
      await page.close();
    }
  },

  // The page asks the browser to keep its storage.
  async asksToKeepStorage({ page, url }) {
    await page.evaluateOnNewDocument(() => {
      window.zanPersistAsked = 0;
      const persist = navigator.storage.persist.bind(navigator.storage);
      navigator.storage.persist = () => {
        window.zanPersistAsked += 1;
        return persist();
      };
    });
    await page.goto(url + '?pace=0');
    await waitForScreen(page, kTitle);
    check(await page.evaluate(() => window.zanPersistAsked) === 1, 'persist() was not asked once');
  },

  // Two tabs lose no change: each file is read again before it is opened, open tabs are kept in
  // step, and the passport is written once.
  async twoTabs({ browser, page, url, failures }) {
    const other = await openPage(browser, failures);
    await page.goto(url + '?pace=0');
    await toMenu(page);
    await other.goto(url + '?pace=0');
    await toMenu(other);
    await page.bringToFront();
    await setKey(page, 1, 'AAA');
    await other.bringToFront();
    await setKey(other, 2, 'BBB');
    // The first tab, without a file opened since, has the second tab's save in memory.
    const inFirst = await page.evaluate(
        () => new TextDecoder().decode(window.Module.FS.readFile('/zan/KEYS.ZAN')));
    check(inFirst.startsWith('AAA\r\nBBB\r\n'), `the first tab has ${JSON.stringify(inFirst)}`);

    const third = await openPage(browser, failures);
    await third.goto(url + '?pace=0');
    await toMenu(third);
    const keys = await keyList(third);
    check(keys[1] === 'AAA' && keys[2] === 'BBB', `a new tab has ${JSON.stringify(keys)}`);

    // G in two tabs at once, with no MARK.ZAN yet: one passport number on both panels.
    await Promise.all([page.keyboard.press('g'), other.keyboard.press('g')]);
    const passports = [];
    for (const tab of [page, other]) {
      const shown = await waitForScreen(tab, 'Hit a key to continue...');
      const number = /\b(\d{6})\b/.exec(shown);
      check(number !== null, `no passport on the panel:\n${shown}`);
      passports.push(number[1]);
    }
    check(passports[0] === passports[1], `two passport numbers: ${passports}`);
    const said = (await messages(page)) + '\n' + (await messages(other));
    const told = [...said.matchAll(/passport number (\d{6})/g)].map((m) => m[1]);
    check(told.length > 0 && told.every((n) => n === passports[0]),
          `the tabs tell other numbers than the panels' ${passports[0]}:\n${said}`);
    await third.goto(url + '?pace=0');
    await toMenu(third);
    await third.keyboard.press('g');
    await waitForScreen(third, passports[0]);
  },

  // Each way the page can fail to start is said on the screen; while it loads, the screen says so.
  async startFailures({ browser, url, siteDir, failures }) {
    const broken = fs.mkdtempSync(path.join(os.tmpdir(), 'zan-site-'));
    try {
      for (const name of fs.readdirSync(siteDir)) {
        fs.copyFileSync(path.join(siteDir, name), path.join(broken, name));
      }
      const rows = [
        { name: 'opened as a file', address: 'file://' + path.join(broken, 'index.html'),
          says: 'opened as a file (file:)' },
        { name: 'no WebAssembly', address: url + '?pace=0', says: 'has no WebAssembly',
          prepare: (page) => page.evaluateOnNewDocument(() => { delete window.WebAssembly; }) },
        { name: 'zan.wasm missing', says: 'zan.wasm, the game\'s program, is missing',
          site: () => fs.rmSync(path.join(broken, 'zan.wasm')) },
        { name: 'zan.wasm damaged', says: 'zan.wasm, the game\'s program, is damaged',
          site: () => fs.writeFileSync(path.join(broken, 'zan.wasm'),
                                       fs.readFileSync(path.join(siteDir, 'zan.wasm')).subarray(0, 4096)) },
      ];
      const brokenServer = await serve(broken);
      try {
        for (const row of rows) {
          if (row.site) row.site();
          const page = await tolerantPage(browser, failures);
          if (row.prepare) await row.prepare(page);
          await page.goto(row.address ?? brokenServer.url + '?pace=0');
          const shown = await waitForScreen(page, 'The game cannot go on.').catch((error) => {
            throw new Error(`${row.name}: ${error.message}`);
          });
          check(shown.replace(/\s+/g, ' ').includes(row.says), `${row.name}:\n${shown}`);
          check(!shown.includes('Aborted('), `${row.name}: emscripten's words:\n${shown}`);
          await page.close();
        }
      } finally {
        brokenServer.server.close();
      }
    } finally {
      fs.rmSync(broken, { recursive: true, force: true });
    }

    // zan.wasm held back: the screen says the game is loading, and the title follows.
    const page = await openPage(browser, failures);
    await page.setRequestInterception(true);
    let held = null;
    page.on('request', (request) => {
      if (request.url().endsWith('/zan.wasm') && held === null) {
        held = request;
      } else {
        request.continue();
      }
    });
    await page.goto(url + '?pace=0');
    await waitForScreen(page, 'Loading the game');
    check(held !== null, 'zan.wasm was not asked for');
    await held.continue();
    const title = await waitForScreen(page, kTitle);
    check(!title.includes('Loading'), `the loading notice stays:\n${title}`);
  },
};

async function main() {
  const [name, siteDir, nativeZanplay] = process.argv.slice(2);
  const test = cases[name];
  if (!test || !siteDir) {
    console.error(`usage: robustness_test.mjs {${Object.keys(cases).join('|')}} SITE_DIR ` +
                  '[NATIVE_ZANPLAY]');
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
  const { server, url } = await serve(siteDir);
  const failures = [];
  let skipped = null;
  try {
    const page = await openPage(browser, failures);
    await test({ browser, page, url, siteDir, nativeZanplay, failures });
    // Errors reported late still count.
    await new Promise((resolve) => setTimeout(resolve, 100));
  } catch (error) {
    if (error instanceof Skip) skipped = error.message;
    else failures.push(error.stack ?? String(error));
  } finally {
    await browser.close();
    server.close();
  }
  if (skipped !== null) {
    console.error(`SKIPPED: ${skipped}`);
    return kSkip;
  }
  for (const failure of failures) console.error(failure);
  return failures.length === 0 ? 0 : 1;
}

process.exitCode = await main();
