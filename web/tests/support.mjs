// What the browser tests and the benchmark share: the built page served on 127.0.0.1, Debian's
// chromium started headless through puppeteer-core, the screen read from xterm.js's buffer, the
// waits for what the page shows, and runCase, which runs one case and, however it ends, closes
// every browser, server and scratch directory it started before the process exits.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';

import { listen, serve, siteHandler } from '../serve.mjs';

export { serve };

// puppeteer-core comes with the page's other npm packages (npm ci in web/); without it no case
// can run here, and each says it is skipped.
const loaded = await import('puppeteer-core').catch((error) => ({ error }));
const puppeteer = loaded.default ?? null;
export const PredefinedNetworkConditions = loaded.PredefinedNetworkConditions;

// How long a wait for something the page shows lasts before the case fails. A page that works
// shows it within a second or two; ./zan test runs a dozen browsers at once on a machine that
// others share, so the wait is long, and it costs nothing where the page works.
export const kWaitMs = 30000;
// A case still running after this fails with what it was doing, before ctest's TIMEOUT (180 s
// in CMakeLists.txt) would end it without a word.
const kCaseMs = 150000;
// How long a browser is given to close before it is killed.
const kCloseMs = 10000;

export const kTitle = 'June 1991';
export const kStakePrompt = "'How much do you wish to bet?'";
export const kAnotherCard = "'Another card, Yes or No?'";
export const kPlayAgain = "'Do you want to play again, yes?'";

export function check(condition, what) {
  if (!condition) throw new Error(what);
}

export function chromiumPath() {
  return process.env.ZAN_CHROMIUM ?? '/usr/bin/chromium';
}

// Headless chromium, or null (with the reason on stderr) where it cannot start here. Without
// a GPU, chromium keeps WebGL only on SwiftShader, which it must be told it may use.
export async function startBrowser(extraArgs = [], launchOptions = {}) {
  if (puppeteer === null) {
    console.error(`puppeteer-core cannot be loaded (npm ci in web/): ${loaded.error.message}`);
    return null;
  }
  const executablePath = chromiumPath();
  if (!fs.existsSync(executablePath)) {
    console.error(`no browser at ${executablePath}`);
    return null;
  }
  try {
    return await puppeteer.launch({
      executablePath,
      headless: true,
      args: ['--no-sandbox', '--disable-gpu', '--enable-unsafe-swiftshader', '--no-first-run',
             '--disable-extensions', ...extraArgs],
      ...launchOptions,
    });
  } catch (error) {
    console.error(`chromium cannot start: ${error.message}`);
    return null;
  }
}

// `browser` closed, or killed where it does not close in time (a browser that hangs must not
// keep the test's process alive).
export async function closeBrowser(browser) {
  let timer;
  const closed = browser.connected ? browser.close().catch(() => {}) : Promise.resolve();
  await Promise.race([closed, new Promise((resolve) => { timer = setTimeout(resolve, kCloseMs); })]);
  clearTimeout(timer);
  const child = browser.process();
  if (child && child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
}

// The server stopped: open connections dropped too, so that a browser's kept-alive one neither
// keeps it answering nor keeps the process alive.
export function stopServer(server) {
  server.closeAllConnections();
  return new Promise((resolve) => server.close(() => resolve()));
}

// A page that fails the test on any page error, uncaught exception or failed load; puppeteer's
// own waits on it last kWaitMs. A `tolerant` page, for a case where failed loads and console
// errors are expected, fails it only on uncaught errors. `name` comes before what it reports.
export async function openPage(browser, failures, { tolerant = false, name = '' } = {}) {
  const page = await browser.newPage();
  page.setDefaultTimeout(kWaitMs);
  const fail = (what) => failures.push(name ? `${name}: ${what}` : what);
  page.on('pageerror', (error) => fail(`page error: ${error.message}`));
  if (tolerant) return page;
  page.on('requestfailed', (request) => fail(`load failed: ${request.url()}`));
  page.on('response', (response) => {
    if (response.status() >= 400 && !response.url().endsWith('/favicon.ico')) {
      fail(`HTTP ${response.status()}: ${response.url()}`);
    }
  });
  page.on('console', (message) => {
    if (message.type() === 'error' && !message.text().includes('favicon')) {
      fail(`console error: ${message.text()}`);
    }
  });
  return page;
}

// A page as openPage makes it, in a browser context of its own: storage as on a first visit.
export async function freshPage(browser, failures, options = {}) {
  return openPage(await browser.createBrowserContext(), failures, options);
}

// What the case waited for last, for the word given when it runs out of time.
let lastWait = 'nothing yet';

// Waits until `test()` gives a true value, and gives it; the error names `what`.
export async function waitFor(what, test, timeoutMs = kWaitMs) {
  lastWait = what;
  for (const end = Date.now() + timeoutMs; ;) {
    const value = await test();
    if (value) return value;
    if (Date.now() > end) throw new Error(`${what}: not within ${timeoutMs / 1000} s`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

// The 25 rows of the terminal as text, trailing blanks cut; before the page has made its
// terminal, or where it cannot, the lines of the notice in its place.
export async function screenRows(page) {
  return page.evaluate(() => {
    if (!window.zanTerm) return document.getElementById('screen').innerText.split('\n');
    const buffer = window.zanTerm.buffer.active;
    const rows = [];
    for (let y = 0; y < window.zanTerm.rows; ++y) {
      const line = buffer.getLine(buffer.viewportY + y);
      rows.push(line ? line.translateToString(true) : '');
    }
    return rows;
  });
}

export async function screenText(page) {
  return (await screenRows(page)).join('\n');
}

// Waits until the screen holds `text` (a string, a RegExp, or a function of the screen's text
// that says whether it is there); the error shows the screen.
export async function waitForScreen(page, text, timeoutMs = kWaitMs) {
  const holds = typeof text === 'function' ? text
    : typeof text === 'string' ? (shown) => shown.includes(text) : (shown) => text.test(shown);
  const what = `the screen to show ${typeof text === 'function' ? 'what the case looks for' : text}`;
  lastWait = what;
  const end = Date.now() + timeoutMs;
  for (;;) {
    const shown = await screenText(page);
    if (holds(shown)) return shown;
    if (Date.now() > end) {
      throw new Error(`waited ${timeoutMs / 1000} s for ${what}; it shows:\n${shown}`);
    }
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

// Waits for the title and until the page takes keys (it drops those pressed before the title
// is painted).
export async function waitForTitle(page, timeoutMs = kWaitMs) {
  await waitForScreen(page, kTitle, timeoutMs);
  await page.waitForSelector('#screen[data-keys="taken"]', { timeout: timeoutMs })
    .catch(async (error) => {
      // What the page was doing meanwhile, for the one who reads the failure.
      const state = await page.evaluate(() => new Promise((resolve) => {
        const seen = {
          visibility: document.visibilityState,
          focused: document.hasFocus(),
          navigation: performance.getEntriesByType('navigation')[0]?.type,
          controlled: navigator.serviceWorker?.controller !== null,
          frame: 'none within 2 s',
        };
        requestAnimationFrame(() => { seen.frame = 'came'; resolve(seen); });
        setTimeout(() => resolve(seen), 2000);
      })).catch((why) => ({ unreadable: why.message }));
      throw new Error(`the page took no keys after the title (${error.message}); ${
        JSON.stringify(state)}`);
    });
}

export async function messages(page) {
  return page.$eval('#messages', (element) => element.innerText);
}

// Waits until the lines below the screen, from character `from` on, hold `text`.
export async function waitForMessage(page, text, from = 0) {
  lastWait = `a line saying "${text}" below the screen`;
  await page.waitForFunction((start, wanted) => document.getElementById('messages').innerText
    .slice(start).includes(wanted), {}, from, text).catch(async (error) => {
    throw new Error(`no line saying "${text}" (${error.message}); below the screen:\n${
      await messages(page).catch(() => '(the page is gone)')}`);
  });
}

export async function menu(page, credit = 1000) {
  return waitForScreen(page, `Credit ${credit}. Your choice?`);
}

// From the title (any key) to the menu.
export async function toMenu(page, credit = 1000) {
  await waitForTitle(page);
  await page.keyboard.press('Space');
  await menu(page, credit);
}

export async function typeLine(page, text) {
  await page.keyboard.type(text);
  await page.keyboard.press('Enter');
}

// From the menu into the key editor, key `n` set to `text` (its listing's texts start in one
// column: two blanks after F1-F9, one after F10), and back to the menu.
export async function setKey(page, n, text) {
  await page.keyboard.press('k');
  await waitForScreen(page, 'Which key to change?');
  await typeLine(page, String(n));
  await waitForScreen(page, `KEY ${n} -`);
  await typeLine(page, text);
  await waitForScreen(page, `F${n}${n < 10 ? '  ' : ' '}${text}`);
  await typeLine(page, '0');
  await menu(page);
}

// The ways the browser's storage fails a first visit, each with what makes it so on a page
// before it loads `url`: the write aborting with QuotaExceededError, no window.indexedDB at all,
// and indexedDB.open never answering.
export function storageFailures(url) {
  return [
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
}

// With storage that does not work, from the menu: key 4 set in the editor types its new text
// at the stake prompt all the same, one line below the screen says that keys will not be kept,
// and no save failed. `what` names the case in what fails.
export async function checkPlaysFromMemory(page, what) {
  await setKey(page, 4, 'FOR NOW');
  await page.keyboard.press('b');
  await waitForScreen(page, kStakePrompt);
  await page.keyboard.press('F4');
  await waitForScreen(page, `${kStakePrompt} FOR NOW`);
  const said = await messages(page);
  const notices = said.split('\n').filter((line) => line.includes('will not be kept'));
  check(notices.length === 1, `${what}: the notice is said ${notices.length} times:\n${said}`);
  check(!said.includes('cannot write') && !said.includes('Aborted'), `${what}: a save failed:\n${said}`);
}

// A PNG as chromium writes its screenshots (8 bits a channel, RGB or RGBA, not interlaced),
// as { width, height, rgba(x, y) }.
export function decodePng(png) {
  const width = png.readUInt32BE(16);
  const height = png.readUInt32BE(20);
  const [depth, colour, , , interlace] = png.subarray(24, 29);
  const channels = { 2: 3, 6: 4 }[colour];
  if (depth !== 8 || channels === undefined || interlace !== 0) {
    throw new Error(`a PNG of depth ${depth}, colour type ${colour}, interlace ${interlace}`);
  }
  const chunks = [];
  for (let at = 8; at < png.length;) {
    const size = png.readUInt32BE(at);
    if (png.toString('latin1', at + 4, at + 8) === 'IDAT') chunks.push(png.subarray(at + 8, at + 8 + size));
    at += 12 + size;
  }
  const packed = zlib.inflateSync(Buffer.concat(chunks));
  const stride = width * channels;
  const pixels = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = packed[y * (stride + 1)];
    const line = packed.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let i = 0; i < stride; ++i) {
      const left = i >= channels ? pixels[y * stride + i - channels] : 0;
      const up = y > 0 ? pixels[(y - 1) * stride + i] : 0;
      const upLeft = y > 0 && i >= channels ? pixels[(y - 1) * stride + i - channels] : 0;
      let predicted = 0;
      if (filter === 1) predicted = left;
      else if (filter === 2) predicted = up;
      else if (filter === 3) predicted = (left + up) >> 1;
      else if (filter === 4) {
        const p = left + up - upLeft;
        const [pa, pb, pc] = [Math.abs(p - left), Math.abs(p - up), Math.abs(p - upLeft)];
        predicted = pa <= pb && pa <= pc ? left : pb <= pc ? up : upLeft;
      }
      pixels[y * stride + i] = (line[i] + predicted) & 0xff;
    }
  }
  return {
    width,
    height,
    rgba: (x, y) => {
      const at = (y * width + x) * channels;
      return [pixels[at], pixels[at + 1], pixels[at + 2], channels === 4 ? pixels[at + 3] : 255];
    },
  };
}

// Everything a case starts, so that all of it is closed however the case ends.
class Started {
  browsers = [];
  servers = [];
  dirs = [];

  async startBrowser(args, options) {
    const browser = await startBrowser(args, options);
    if (browser !== null) this.browsers.push(browser);
    return browser;
  }

  // The files of `dir` served on a port the system picks, as { server, url, stop }. Once
  // stopped, the server drops every connection but keeps its port until the case ends: a port
  // given up could go to another test's server at once, which would answer in its place.
  // `answer(request, response)`, where given, sees each request first: a case's own server
  // answers some of them itself (a damaged download) and says so by giving true.
  async serve(dir, { answer = null, codings } = {}) {
    const site = siteHandler(dir, { codings });
    const { server, url } = await listen((request, response) => {
      if (answer === null || !answer(request, response)) site(request, response);
    });
    this.servers.push(server);
    let stopped = false;
    server.on('connection', (socket) => {
      // Reset, not ended: a client reads a plain end as a connection to wait on.
      if (stopped) socket.resetAndDestroy();
    });
    const stop = () => {
      stopped = true;
      server.closeAllConnections();
    };
    return { server, url, stop };
  }

  scratchDir(prefix) {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
    this.dirs.push(dir);
    return dir;
  }

  async closeAll() {
    await Promise.all(this.browsers.map(closeBrowser));
    await Promise.all(this.servers.map(stopServer));
    for (const dir of this.dirs) fs.rmSync(dir, { recursive: true, force: true });
  }
}

// The exit status that ctest reads as skipped.
export const kSkip = 77;
// Thrown by a case that cannot make its condition here.
export class Skip extends Error {}

// Runs the case of `cases` that the command line names, then ends the process: 0 passed, 1
// failed, 2 misused, 77 skipped. A case is a function, or { args, run } where args are the
// browser's extra switches; it is given { browser, page, url, siteDir, failures, startBrowser,
// serve (a directory, and { answer, codings } as Started.serve takes them), scratchDir, copySite } and the command line's third word as `extra` names it. The
// failures are printed the moment the case ends, then everything it started is closed, and the
// process exits even where something it started would keep it alive.
//
//   runCase(cases, { script: 'x_test.mjs', extra: 'outputDir' })  // node x_test.mjs CASE SITE [OUT]
export async function runCase(cases, { script, extra = null, argv = process.argv.slice(2) }) {
  const [name, siteDir, extraArg] = argv;
  const entry = cases[name];
  if (!entry || !siteDir) {
    console.error(`usage: ${script} {${Object.keys(cases).join('|')}} SITE_DIR` +
                  (extra ? ` [${extra}]` : ''));
    process.exit(2);
  }
  if (!fs.existsSync(path.join(siteDir, 'zan.wasm'))) {
    console.error(`SKIPPED: the page is not built in ${siteDir} (./zan web --out DIR builds it)`);
    process.exit(kSkip);
  }
  const test = typeof entry === 'function' ? { run: entry } : entry;
  if (extra === 'outputDir' && extraArg) fs.mkdirSync(extraArg, { recursive: true });

  const started = new Started();
  const failures = [];
  let status = 1;
  let deadline;
  try {
    const browser = await started.startBrowser(test.args ?? []);
    if (browser === null) throw new Skip('no browser can start here');
    const { url } = await started.serve(siteDir);
    const page = await openPage(browser, failures);
    const context = {
      browser, page, url, siteDir, failures,
      startBrowser: (args, options) => started.startBrowser(args, options),
      serve: (dir, options) => started.serve(dir, options),
      scratchDir: (prefix) => started.scratchDir(prefix),
      // A copy of the built site in a scratch directory, to change or serve apart.
      copySite: () => {
        const dir = started.scratchDir('zan-site-');
        for (const file of fs.readdirSync(siteDir)) {
          fs.copyFileSync(path.join(siteDir, file), path.join(dir, file));
        }
        return dir;
      },
    };
    if (extra) context[extra] = extraArg;
    // An error thrown where nothing awaits it (a listener, a promise left behind) ends the case
    // too, as does the case's running out of time.
    const stray = new Promise((_resolve, reject) => {
      process.on('uncaughtException', reject);
      process.on('unhandledRejection', reject);
      deadline = setTimeout(() => reject(new Error(`the case did not end within ${
        kCaseMs / 1000} s; the last thing it waited for was ${lastWait}`)), kCaseMs);
    });
    const running = test.run(context);
    running.catch(() => {});
    await Promise.race([running, stray]);
    // Errors reported late still count.
    await new Promise((resolve) => setTimeout(resolve, 100));
    status = failures.length === 0 ? 0 : 1;
  } catch (error) {
    if (error instanceof Skip) {
      console.error(`SKIPPED: ${error.message}`);
      status = kSkip;
    } else {
      failures.push(error.stack ?? String(error));
    }
  }
  clearTimeout(deadline);
  if (status !== kSkip) for (const failure of failures) console.error(failure);
  await started.closeAll();
  process.exit(status);
}
