// The page's figures in headless chromium (./zan bench web): what it loads, gzip-compressed;
// how soon the title is drawn; how soon a typed key is in xterm.js's buffer at the stake
// prompt; and how busy the page is while a routine waits for a key.
//
//   node page_bench.mjs SITE_DIR
import zlib from 'node:zlib';
import { openPage, serve, startBrowser, waitForScreen } from '../../web/tests/support.mjs';

const kLoadBudgetBytes = 600 * 1024;
const kTitleBudgetMs = 1000;
const kKeyBudgetMs = 16;
const kIdleBudget = 0.01;  // at most 1 % of the page's main thread busy while it waits
const kLoads = 5;
const kKeys = 40;
const kIdleMs = 5000;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const percentile = (values, p) =>
  [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.floor(values.length * p))];

// Each write xterm.js has parsed, seen from the moment the page makes its terminal.
async function instrument(page) {
  await page.evaluateOnNewDocument(() => {
    window.zanParsed = [];
    let term;
    Object.defineProperty(window, 'zanTerm', {
      configurable: true,
      get: () => term,
      set: (value) => {
        term = value;
        term.onWriteParsed(() => {
          for (const hook of window.zanParsed) hook();
        });
      },
    });
  });
}

// The bytes of everything the page loads, and the same gzip-compressed (level 9).
async function loadedBytes(browser, url) {
  const page = await browser.newPage();
  const bodies = [];
  page.on('response', (response) => {
    bodies.push(response.buffer().then((body) => ({ url: response.url(), body }), () => null));
  });
  await page.goto(url + '?pace=0', { waitUntil: 'networkidle0' });
  const files = (await Promise.all(bodies)).filter((file) => file !== null);
  await page.close();
  let raw = 0;
  let gzipped = 0;
  const each = [];
  for (const { url: from, body } of files) {
    const packed = zlib.gzipSync(body, { level: 9 }).length;
    raw += body.length;
    gzipped += packed;
    each.push(`${new URL(from).pathname.slice(1) || 'index.html'} ${(packed / 1024).toFixed(1)} KB`);
  }
  return { raw, gzipped, each };
}

// From the start of navigation until the title's letters are in the buffer, and until the
// next frame after that (when they are painted).
async function titleTimes(browser, url) {
  const inBuffer = [];
  const painted = [];
  for (let i = 0; i < kLoads; ++i) {
    const page = await browser.newPage();
    await instrument(page);
    await page.evaluateOnNewDocument(() => {
      window.zanParsed.push(() => {
        if (window.zanTitleAt !== undefined) return;
        const buffer = window.zanTerm.buffer.active;
        for (let y = 0; y < window.zanTerm.rows; ++y) {
          if (buffer.getLine(y)?.translateToString(true).includes('June 1991')) {
            window.zanTitleAt = performance.now();
            requestAnimationFrame(() => { window.zanPaintedAt = performance.now(); });
            return;
          }
        }
      });
    });
    await page.goto(url + '?pace=0');
    await page.waitForFunction(() => window.zanPaintedAt !== undefined, { timeout: 10000 });
    inBuffer.push(await page.evaluate(() => window.zanTitleAt));
    painted.push(await page.evaluate(() => window.zanPaintedAt));
    await page.close();
  }
  return { inBuffer, painted };
}

// At the stake prompt: from each key's keydown until its echo is in the buffer.
async function keyTimes(browser, url, failures) {
  const page = await openPage(browser, failures);
  await instrument(page);
  await page.goto(url + '?pace=0&seed=1');
  await waitForScreen(page, 'June 1991');
  await page.keyboard.press('Space');
  await waitForScreen(page, 'Your choice?');
  await page.keyboard.press('b');
  const prompt = "'How much do you wish to bet?'";
  await waitForScreen(page, prompt);
  await page.evaluate(() => {
    window.zanKeyTimes = [];
    const promptRow = () => {
      const buffer = window.zanTerm.buffer.active;
      for (let y = window.zanTerm.rows - 1; y >= 0; --y) {
        const text = buffer.getLine(y).translateToString(true);
        if (text.startsWith("'How much do you wish")) return text;
      }
      return '';
    };
    let pending = null;
    window.addEventListener('keydown', (event) => {
      pending = { at: performance.now(), before: promptRow() };
      void event;
    }, true);
    window.zanParsed.push(() => {
      if (pending !== null && promptRow() !== pending.before) {
        window.zanKeyTimes.push(performance.now() - pending.at);
        pending = null;
      }
    });
  });
  for (let i = 0; i < kKeys; ++i) {
    const count = await page.evaluate(() => window.zanKeyTimes.length);
    await page.keyboard.press(i % 2 === 0 ? String((i / 2) % 10) : 'Backspace');
    await page.waitForFunction((n) => window.zanKeyTimes.length > n, { timeout: 5000 }, count);
  }
  const times = await page.evaluate(() => window.zanKeyTimes);
  return { page, times };
}

// The page's main thread while the card table waits for a stake: its busy time over the wall.
async function idleShare(page) {
  const session = await page.createCDPSession();
  await session.send('Performance.enable');
  const busy = async () => {
    const { metrics } = await session.send('Performance.getMetrics');
    return metrics.find((m) => m.name === 'TaskDuration').value;
  };
  const before = await busy();
  const start = Date.now();
  await new Promise((resolve) => setTimeout(resolve, kIdleMs));
  const after = await busy();
  const wall = (Date.now() - start) / 1000;
  return { busyMs: (after - before) * 1000, wallMs: wall * 1000, share: (after - before) / wall };
}

function line(figure, measured, goal, met) {
  console.log(`${figure.padEnd(58)} ${measured.padEnd(30)} ${goal.padEnd(16)} ${met ? 'met' : 'MISSED'}`);
  return met;
}

async function main() {
  const siteDir = process.argv[2];
  const browser = await startBrowser();
  if (browser === null) {
    console.error('zan bench web: no browser can start here');
    return 1;
  }
  const { server, url } = await serve(siteDir);
  const failures = [];
  let met = true;
  try {
    const load = await loadedBytes(browser, url);
    const title = await titleTimes(browser, url);
    const keys = await keyTimes(browser, url, failures);
    const idle = await idleShare(keys.page);
    console.log(`${'figure'.padEnd(58)} ${'measured'.padEnd(30)} ${'goal'.padEnd(16)}`);
    met &= line('everything the page loads, gzip -9', `${(load.gzipped / 1024).toFixed(1)} KB ` +
                `(${(load.raw / 1024).toFixed(0)} KB raw)`, '<= 600 KB', load.gzipped <= kLoadBudgetBytes);
    console.log(`    ${load.each.join(', ')}`);
    met &= line(`title in the buffer after navigation, median of ${kLoads}`,
                `${median(title.inBuffer).toFixed(0)} ms (max ${Math.max(...title.inBuffer).toFixed(0)})`,
                '<= 1000 ms', median(title.inBuffer) <= kTitleBudgetMs);
    met &= line(`title painted (the next frame), median of ${kLoads}`,
                `${median(title.painted).toFixed(0)} ms (max ${Math.max(...title.painted).toFixed(0)})`,
                '<= 1000 ms', median(title.painted) <= kTitleBudgetMs);
    met &= line(`keydown to echo in the buffer at the stake, median of ${kKeys}`,
                `${median(keys.times).toFixed(2)} ms (90th ${percentile(keys.times, 0.9).toFixed(2)}, ` +
                `max ${Math.max(...keys.times).toFixed(2)})`, '<= 16 ms',
                percentile(keys.times, 0.9) <= kKeyBudgetMs);
    met &= line('main thread busy while the stake prompt waits',
                `${(idle.share * 100).toFixed(2)} % (${idle.busyMs.toFixed(1)} ms of ` +
                `${(idle.wallMs / 1000).toFixed(1)} s)`, '<= 1 %', idle.share <= kIdleBudget);
  } finally {
    await browser.close();
    server.close();
  }
  for (const failure of failures) console.error(failure);
  return met && failures.length === 0 ? 0 : 1;
}

process.exitCode = await main();
