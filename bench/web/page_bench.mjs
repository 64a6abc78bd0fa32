// The page's figures in headless chromium (./zan bench web), served by ./zan web's own server
// (web/serve.mjs, compressed): what a cold first visit loads until the title, with brotli and
// from a host that sends gzip and no brotli (nginx's gzip_static alone); how soon the
// loading notice and the title are painted on a Fast 3G line and unthrottled; how soon a typed
// key is in xterm.js's buffer and painted at the stake prompt; and how busy the page is while a
// routine waits for a key; how soon the title comes when the browser's storage fails; how long
// the page's longest task is while it takes 10 MB as a paste event and as inserted text
// (Input.insertText), and how soon a key typed right after each echoes; and, from a trace of one
// more cold visit, where the page's main thread spends the time until the title; and how long
// the player of recordings takes to seek to each marker of a recording the size of 20 games.
//
//   node page_bench.mjs SITE_DIR
import { PredefinedNetworkConditions, openPage, serve, startBrowser, storageFailures,
  waitForScreen } from '../../web/tests/support.mjs';

const kWeightBudget = 235 * 1000;  // bytes, as received (headers and compressed bodies)
const kSlowFirstPaintBudgetMs = 1300;
const kSlowTitleBudgetMs = 2500;
const kTitleBudgetMs = 400;
const kKeyBudgetMs = 16;
const kKeyPaintBudgetMs = 33;
const kIdleBudget = 0.01;  // at most 1 % of the page's main thread busy while it waits
const kStorageFailsTitleBudgetMs = 5000;
const kPasteTaskBudgetMs = 50;
const kPasteEchoBudgetMs = 100;
const kPasteBytes = 10 * 1000 * 1000;
const kPastes = 3;
const kLoads = 9;
const kSlowLoads = 5;
const kKeys = 80;
const kIdleMs = 5000;
const kTitle = 'June 1991';
const kSeekBudgetMs = 16;
const kGames = 20;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const percentile = (values, p) =>
  [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.ceil(values.length * p) - 1)];

// Watches, from the moment the page makes its terminal, each write xterm.js parses: when the
// title is first in its buffer, and the animation frame after it (when it is painted); and when
// the first contentful paint came, and whether the loading notice was in it.
async function instrument(page) {
  await page.evaluateOnNewDocument((title) => {
    window.zanParsed = [];
    const seen = (text) => {
      const buffer = window.zanTerm.buffer.active;
      for (let y = 0; y < window.zanTerm.rows; ++y) {
        if (buffer.getLine(y)?.translateToString(true).includes(text)) return true;
      }
      return false;
    };
    window.zanParsed.push(() => {
      if (window.zanTitleAt === undefined && seen(title)) {
        window.zanTitleAt = performance.now();
        requestAnimationFrame(() => { window.zanPaintedAt = performance.now(); });
      }
    });
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) {
        if (entry.name !== 'first-contentful-paint') continue;
        window.zanFirstPaintAt = entry.startTime;
        // Reported just after that paint: what it showed is still on the page.
        window.zanFirstPaintShowsLoading = document.body.innerText.includes('Loading the game');
      }
    }).observe({ type: 'paint', buffered: true });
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
  }, kTitle);
}

// A cold first visit: a fresh profile (a browser context of its own), the cache off. Gives the
// times of the first contentful paint, the loading notice and the title painted, and every
// response received until the title (its bytes as received, headers and compressed body).
// `prepare`, if given, is run on the page before it loads (a way for storage to fail).
async function coldVisit(browser, url, conditions = null, prepare = null) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.setCacheEnabled(false);
  if (conditions !== null) await page.emulateNetworkConditions(conditions);
  if (prepare !== null) await prepare(page);
  await instrument(page);
  const client = await page.createCDPSession();
  await client.send('Network.enable');
  const requests = new Map();
  client.on('Network.responseReceived', ({ requestId, response }) => {
    requests.set(requestId, { url: response.url, encoding: response.headers['Content-Encoding'] ??
                              response.headers['content-encoding'] ?? 'none', bytes: null });
  });
  client.on('Network.loadingFinished', ({ requestId, encodedDataLength }) => {
    const request = requests.get(requestId);
    if (request) request.bytes = encodedDataLength;
  });
  await page.goto(url + '?pace=0');
  await page.waitForFunction(() => window.zanPaintedAt !== undefined, { timeout: 20000 });
  const times = await page.evaluate(() => ({
    firstPaint: window.zanFirstPaintAt, loading: window.zanFirstPaintShowsLoading,
    title: window.zanTitleAt,
    painted: window.zanPaintedAt,
  }));
  const responses = [...requests.values()].filter((r) => r.bytes !== null);
  // The worker, registered after the title, fills its cache; a context closed under it can take
  // the browser down. (With storage failing it may never be ready: a few seconds then.)
  await page.evaluate(() => Promise.race([navigator.serviceWorker.ready.then(() => true),
    new Promise((resolve) => setTimeout(resolve, 3000))]));
  await context.close();
  return { ...times, responses, weight: responses.reduce((sum, r) => sum + r.bytes, 0) };
}

// One more cold visit, traced: the main thread of the page's renderer from the start of
// navigation until the title is painted, each task's time put under the outermost of these
// events it holds: a script run, xterm.js's frame callbacks, the compositor's commit (with a
// software display it waits there for the WebGL canvas to be read back), an idle callback,
// style and layout, promise callbacks (where the resumed program runs), any other callback
// (IndexedDB's, a timer's). What the thread did not run is waiting: for the network, the
// compiler's threads, IndexedDB or the GPU process.
async function whereTimeGoes(browser, url) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.setCacheEnabled(false);
  await instrument(page);
  await page.evaluateOnNewDocument(() => {
    window.zanParsed.push(() => {
      if (window.zanTitleAt !== undefined && !window.zanMarked) {
        window.zanMarked = true;
        requestAnimationFrame(() => performance.mark('zan-title-painted'));
      }
    });
  });
  await page.tracing.start({
    categories: ['devtools.timeline', 'disabled-by-default-devtools.timeline', 'toplevel',
                 'blink.user_timing'],
  });
  await page.goto(url + '?pace=0');
  await page.waitForFunction(() => window.zanPaintedAt !== undefined, { timeout: 20000 });
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => resolve())));
  const events = JSON.parse(new TextDecoder().decode(await page.tracing.stop())).traceEvents;
  await page.evaluate(() => navigator.serviceWorker.ready.then(() => true));
  await context.close();

  const start = events.find((e) => e.name === 'navigationStart' &&
                            e.args?.data?.documentLoaderURL?.startsWith('http'));
  if (!start) return null;
  const onMain = (e) => e.pid === start.pid && e.tid === start.tid;
  const end = events.find((e) => e.name === 'zan-title-painted' && onMain(e));
  if (!end) return null;
  const kinds = [
    ['EvaluateScript', (e) => `running ${e.args?.data?.url?.split('/').pop() || 'a script'}`],
    ['FireAnimationFrame', () => 'frame callbacks (xterm.js draws)'],
    ['Commit', () => 'commits (the WebGL canvas read back)'],
    ['FireIdleCallback', () => 'idle callbacks (xterm.js\'s glyph warm-up)'],
    ['UpdateLayoutTree', () => 'style and layout'],
    ['Layout', () => 'style and layout'],
    ['Paint', () => 'painting'],
    ['RunMicrotasks', () => 'promise callbacks (the program, zan.wasm\'s start)'],
    ['EventDispatch', () => 'other callbacks (IndexedDB, timers, events)'],
    ['TimerFire', () => 'other callbacks (IndexedDB, timers, events)'],
    ['FunctionCall', () => 'other callbacks (IndexedDB, timers, events)'],
    ['v8.callFunction', () => 'other callbacks (IndexedDB, timers, events)'],
  ];
  const within = events.filter((e) => e.ph === 'X' && onMain(e) && e.ts >= start.ts && e.ts < end.ts)
    .sort((a, b) => a.ts - b.ts || b.dur - a.dur);
  // Each task's time under the outermost events of the kinds above that it holds; the rest of
  // it as the rest of the tasks.
  const spent = new Map();
  const add = (name, us) => spent.set(name, (spent.get(name) ?? 0) + us);
  let busy = 0;
  let task = null;
  let covered = 0;
  let matchedUntil = -1;
  const close = () => {
    if (task !== null) add('the rest of the tasks (the parser, garbage collection, the event loop)',
                            task.dur - covered);
  };
  for (const e of within) {
    if (e.name === 'ThreadControllerImpl::RunTask' && (task === null || e.ts >= task.ts + task.dur)) {
      close();
      task = { ts: e.ts, dur: Math.min(e.dur, end.ts - e.ts) };
      busy += task.dur;
      covered = 0;
      matchedUntil = -1;
      continue;
    }
    if (task === null || e.ts >= task.ts + task.dur || e.ts < matchedUntil) continue;
    const kind = kinds.find(([name]) => name === e.name);
    if (!kind) continue;
    const dur = Math.min(e.dur, task.ts + task.dur - e.ts);
    add(kind[1](e), dur);
    covered += dur;
    matchedUntil = e.ts + e.dur;
  }
  close();
  const span = end.ts - start.ts;
  return { spanMs: span / 1000, busyMs: busy / 1000,
           parts: [...spent].map(([name, us]) => [name, us / 1000]).sort((a, b) => b[1] - a[1]) };
}

// At the stake prompt: from each key's keydown until its echo is in the buffer, and until the
// animation frame after that.
async function keyTimes(browser, url, failures) {
  const page = await openPage(browser, failures);
  await instrument(page);
  await page.goto(url + '?pace=0&seed=1');
  await waitForScreen(page, kTitle);
  await page.waitForFunction(() => window.zanPaintedAt !== undefined);
  // A page that drops keys until its title is painted says when it takes them.
  await page.waitForFunction(() => {
    const screen = document.getElementById('screen');
    return !screen.hasAttribute('data-keys') || screen.dataset.keys === 'taken';
  });
  await page.keyboard.press('Space');
  await waitForScreen(page, 'Your choice?');
  await page.keyboard.press('b');
  const prompt = "'How much do you wish to bet?'";
  await waitForScreen(page, prompt);
  await page.evaluate(() => {
    window.zanKeyTimes = [];
    window.zanKeyPaints = [];
    const promptRow = () => {
      const buffer = window.zanTerm.buffer.active;
      for (let y = window.zanTerm.rows - 1; y >= 0; --y) {
        const text = buffer.getLine(y).translateToString(true);
        if (text.startsWith("'How much do you wish")) return text;
      }
      return '';
    };
    let pending = null;
    window.addEventListener('keydown', () => {
      pending = { at: performance.now(), before: promptRow() };
    }, true);
    window.zanParsed.push(() => {
      if (pending !== null && promptRow() !== pending.before) {
        const { at } = pending;
        window.zanKeyTimes.push(performance.now() - at);
        requestAnimationFrame(() => window.zanKeyPaints.push(performance.now() - at));
        pending = null;
      }
    });
  });
  for (let i = 0; i < kKeys; ++i) {
    const count = await page.evaluate(() => window.zanKeyPaints.length);
    await page.keyboard.press(i % 2 === 0 ? String((i / 2) % 10) : 'Backspace');
    await page.waitForFunction((n) => window.zanKeyPaints.length > n, { timeout: 5000 }, count);
  }
  const { times, paints } = await page.evaluate(
      () => ({ times: window.zanKeyTimes, paints: window.zanKeyPaints }));
  return { page, times, paints };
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

// Ten megabytes whose first line is "12", pasted in a task of the page's own (a paste event).
async function pasteEvent(page, bytes) {
  await page.evaluate((size) => new Promise((resolve) => setTimeout(() => {
    const data = new DataTransfer();
    data.setData('text/plain', '12\r\n' + 'Z'.repeat(size));
    window.zanTerm.textarea.dispatchEvent(
        new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
    resolve();
  })), bytes);
}

// The same text inserted as input (CDP Input.insertText), as a phone's keyboard, its clipboard
// chips and dictation send text.
async function insertedText(page, bytes) {
  const session = await page.createCDPSession();
  await session.send('Input.insertText', { text: '12\r\n' + 'Z'.repeat(bytes) });
  await session.detach();
}

// At the stake prompt (its line empty), `kPastes` times: ten megabytes given by `give` (a paste
// event or inserted text) whose first line is "12" (the rest is dropped, as a terminal's paste
// is), then a 0 typed at once. Gives the longest task of the page's main thread from the paste
// until the 0 is in the buffer, and the time from the 0's keydown to then.
async function pasteTimes(page, give) {
  const tasks = [];
  const echoes = [];
  await page.evaluate(() => {
    window.zanPasteTasks = [];
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) window.zanPasteTasks.push(entry.duration);
    }).observe({ type: 'longtask' });
    window.zanPasteKeyAt = null;
    window.zanPasteEcho = null;
    window.addEventListener('keydown', (event) => {
      if (event.key === '0') window.zanPasteKeyAt = performance.now();
    }, true);
    window.zanParsed.push(() => {
      if (window.zanPasteKeyAt === null || window.zanPasteEcho !== null) return;
      const buffer = window.zanTerm.buffer.active;
      for (let y = window.zanTerm.rows - 1; y >= 0; --y) {
        const text = buffer.getLine(y).translateToString(true);
        if (text.startsWith("'How much do you wish") && text.trimEnd().endsWith(' 120')) {
          window.zanPasteEcho = performance.now() - window.zanPasteKeyAt;
          return;
        }
      }
    });
  });
  for (let i = 0; i < kPastes; ++i) {
    await page.evaluate(() => {
      window.zanPasteTasks.length = 0;
      window.zanPasteKeyAt = null;
      window.zanPasteEcho = null;
    });
    await give(page, kPasteBytes);
    await page.keyboard.press('0');
    await page.waitForFunction(() => window.zanPasteEcho !== null, { timeout: 60000 });
    // The long tasks are reported a little after they end.
    await new Promise((resolve) => setTimeout(resolve, 200));
    const { longest, echo } = await page.evaluate(
        () => ({ longest: Math.max(0, ...window.zanPasteTasks), echo: window.zanPasteEcho }));
    tasks.push(longest);
    echoes.push(echo);
    for (let k = 0; k < 3; ++k) await page.keyboard.press('Backspace');
  }
  return { tasks, echoes };
}

// A recording the size of `games` games of BACC: each game a dozen waits for a key, each wait a
// marker, the screen drawn anew in colour with boxes (as the card table does, about 4 kB), the
// key, and its echo; then a few keys of a stake typed and echoed. Made here, from a fixed
// sequence, so that the figure is the same on every run.
function twentyGames(games) {
  const lines = [JSON.stringify({ version: 2, width: 80, height: 25, timestamp: 0,
                                  env: { TERM: 'xterm-256color' } })];
  let t = 0;
  let state = 1;
  const next = (n) => {
    state = (state * 1103515245 + 12345) % 2147483648;
    return state % n;
  };
  const event = (gap, code, text) => {
    t += gap;
    lines.push(JSON.stringify([Number(t.toFixed(3)), code, text]));
  };
  for (let game = 0; game < games; ++game) {
    for (let wait = 0; wait < 12; ++wait) {
      let screen = '\x1b[0m\x1b[2J';
      for (let row = 1; row <= 25; ++row) {
        screen += `\x1b[${row};1H\x1b[${30 + next(8)};4${next(8)}m`;
        for (let col = 0; col < 80; col += 10) {
          screen += `\x1b[${next(2) === 0 ? 1 : 22}m│ ${String(next(100)).padStart(2)} ♥ ░▒▓`;
        }
      }
      event(0.2, 'o', screen + `\x1b[0m\x1b[24;1HGame ${game + 1}, wait ${wait + 1}. Your choice?`);
      event(0.001, 'm', `game ${game + 1} wait ${wait + 1}`);
      for (let key = 0; key < 3; ++key) {
        const typed = String(next(10));
        event(0.3 + next(10) / 10, 'i', typed);
        event(0.01, 'o', typed);
      }
      event(0.4, 'i', '\r');
    }
  }
  return lines.join('\n') + '\n';
}

// The player open on twentyGames(kGames), dropped on the screen: each marker sought in turn in a
// shuffled order, each once the one before is painted: from the seek's start until xterm.js
// has parsed the screen sought, and until the frame after that.
async function seekTimes(browser, url, failures) {
  const page = await openPage(browser, failures);
  await page.goto(url + '?pace=0');
  await waitForScreen(page, kTitle);
  const recording = twentyGames(kGames);
  return page.evaluate(async (text) => {
    const data = new DataTransfer();
    data.items.add(new File([text], 'twenty.cast'));
    document.getElementById('screen').dispatchEvent(
      new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
    while (!window.zanPlaying) await new Promise((resolve) => setTimeout(resolve, 20));
    const player = window.zanPlaying;
    const order = player.markers.map((_, k) => k);
    for (let k = order.length - 1, state = 7; k > 0; --k) {
      state = (state * 69069 + 1) % 4294967296;
      const j = state % (k + 1);
      [order[k], order[j]] = [order[j], order[k]];
    }
    const parsed = [];
    const painted = [];
    // Each seek starts once the last one is painted and the page is idle again.
    const settle = () => new Promise((resolve) => requestAnimationFrame(
      () => requestAnimationFrame(() => setTimeout(resolve))));
    for (const k of order) {
      await settle();
      const began = performance.now();
      await player.toMarker(k);
      parsed.push(performance.now() - began);
      await new Promise((resolve) => requestAnimationFrame(resolve));
      painted.push(performance.now() - began);
    }
    return { bytes: text.length, events: player.events.length, markers: order.length,
             kept: player.kept.length, parsed, painted };
  }, recording);
}

function line(figure, measured, goal, met) {
  console.log(`${figure.padEnd(62)} ${measured.padEnd(34)} ${goal.padEnd(14)} ${met ? 'met' : 'MISSED'}`);
  return met;
}

const ms = (value) => `${value.toFixed(0)} ms`;
const spread = (values) => `${ms(Math.min(...values))}-${ms(Math.max(...values))}`;

async function main() {
  const siteDir = process.argv[2];
  const browser = await startBrowser();
  if (browser === null) {
    console.error('zan bench web: no browser can start here');
    return 1;
  }
  const { server, url } = await serve(siteDir);
  const gzipOnly = await serve(siteDir, 0, { codings: ['gzip'] });
  const failures = [];
  let met = true;
  try {
    const cold = await coldVisit(browser, url);
    const coldGzip = await coldVisit(browser, gzipOnly.url);
    const fast = [];
    for (let i = 0; i < kLoads; ++i) fast.push(await coldVisit(browser, url));
    const slow = [];
    for (let i = 0; i < kSlowLoads; ++i) {
      slow.push(await coldVisit(browser, url, PredefinedNetworkConditions['Fast 3G']));
    }
    const storageFails = [];
    for (const failure of storageFailures(url)) {
      const visit = await coldVisit(browser, url, null, failure.prepare);
      storageFails.push({ name: failure.name, painted: visit.painted });
    }
    const traced = await whereTimeGoes(browser, url);
    const keys = await keyTimes(browser, url, failures);
    const idle = await idleShare(keys.page);
    const pastes = await pasteTimes(keys.page, pasteEvent);
    const inserts = await pasteTimes(keys.page, insertedText);
    const seeks = await seekTimes(browser, url, failures);

    console.log(`${'figure'.padEnd(62)} ${'measured'.padEnd(34)} ${'goal'.padEnd(14)}`);
    for (const [visit, figure] of [
      [cold, 'page weight: every response of a cold first visit until the title'],
      [coldGzip, 'page weight as above, from a host with gzip and no brotli']]) {
      met &= line(figure,
                  `${(visit.weight / 1000).toFixed(1)} kB (${visit.responses.length} responses)`,
                  '<= 235 kB', visit.weight <= kWeightBudget);
      console.log('    ' + visit.responses.map((r) => `${new URL(r.url).pathname.slice(1) || 'index.html'} ` +
                  `${(r.bytes / 1000).toFixed(1)} kB ${r.encoding}`).join(', '));
    }
    const notice = slow.every((v) => v.loading === true);
    met &= line(`Fast 3G: first contentful paint, median of ${kSlowLoads}`,
                `${ms(median(slow.map((v) => v.firstPaint)))} (${spread(slow.map((v) => v.firstPaint))}; notice: ` +
                `${notice ? 'yes' : 'no'})`, '<= 1300 ms',
                notice && median(slow.map((v) => v.firstPaint)) <= kSlowFirstPaintBudgetMs);
    met &= line(`Fast 3G: the title painted, median of ${kSlowLoads}`,
                `${ms(median(slow.map((v) => v.painted)))} (${spread(slow.map((v) => v.painted))})`,
                '<= 2500 ms',
                median(slow.map((v) => v.painted)) <= kSlowTitleBudgetMs);
    met &= line(`unthrottled: the title painted, median of ${kLoads}`,
                `${ms(median(fast.map((v) => v.painted)))} (${spread(fast.map((v) => v.painted))}; ` +
                `in the buffer ${ms(median(fast.map((v) => v.title)))})`, '<= 400 ms',
                median(fast.map((v) => v.painted)) <= kTitleBudgetMs);
    for (const visit of storageFails) {
      met &= line(`storage failing (${visit.name}): the title painted`, ms(visit.painted),
                  '<= 5000 ms', visit.painted <= kStorageFailsTitleBudgetMs);
    }
    met &= line(`keydown to the echo in the buffer, 90th percentile of ${kKeys}`,
                `${percentile(keys.times, 0.9).toFixed(2)} ms (median ${median(keys.times).toFixed(2)})`,
                '<= 16 ms', percentile(keys.times, 0.9) <= kKeyBudgetMs);
    met &= line(`keydown to the next frame, 90th percentile of ${kKeys}`,
                `${percentile(keys.paints, 0.9).toFixed(2)} ms (median ${median(keys.paints).toFixed(2)})`,
                '<= 33 ms', percentile(keys.paints, 0.9) <= kKeyPaintBudgetMs);
    met &= line('main thread busy while the stake prompt waits',
                `${(idle.share * 100).toFixed(2)} % (${idle.busyMs.toFixed(1)} ms of ` +
                `${(idle.wallMs / 1000).toFixed(1)} s)`, '<= 1 %', idle.share <= kIdleBudget);
    // A long task is one over 50 ms: none reported is a longest task under that.
    const longest = Math.max(...pastes.tasks);
    met &= line(`a 10 MB paste: the page's longest task, the worst of ${kPastes}`,
                longest > 0 ? ms(longest) : 'none over 50 ms', '<= 50 ms',
                longest <= kPasteTaskBudgetMs);
    met &= line(`a key typed after the paste to its echo, the worst of ${kPastes}`,
                `${Math.max(...pastes.echoes).toFixed(1)} ms (median ${median(pastes.echoes).toFixed(1)})`,
                '<= 100 ms', Math.max(...pastes.echoes) <= kPasteEchoBudgetMs);
    const longestInsert = Math.max(...inserts.tasks);
    met &= line(`10 MB of Input.insertText: the page's longest task, the worst of ${kPastes}`,
                longestInsert > 0 ? ms(longestInsert) : 'none over 50 ms', '<= 50 ms',
                longestInsert <= kPasteTaskBudgetMs);
    met &= line(`a key typed after the inserted text to its echo, the worst of ${kPastes}`,
                `${Math.max(...inserts.echoes).toFixed(1)} ms (median ${median(inserts.echoes).toFixed(1)})`,
                '<= 100 ms', Math.max(...inserts.echoes) <= kPasteEchoBudgetMs);
    met &= line(`the player: a seek to each of ${seeks.markers} markers of ${kGames} games, the worst`,
                `${Math.max(...seeks.parsed).toFixed(1)} ms (median ${median(seeks.parsed).toFixed(1)})`,
                '<= 16 ms', Math.max(...seeks.parsed) <= kSeekBudgetMs);
    console.log(`    ${(seeks.bytes / 1e6).toFixed(2)} MB, ${seeks.events} events, ${seeks.kept} kept ` +
                `screens; to the frame after it: worst ${Math.max(...seeks.painted).toFixed(1)} ms, ` +
                `median ${median(seeks.painted).toFixed(1)} ms`);
    if (traced !== null) {
      console.log(`where the main thread's time goes until the title (one traced cold visit, ` +
                  `${ms(traced.spanMs)}; traced visits are slower): busy ${ms(traced.busyMs)}`);
      for (const [name, spent] of traced.parts) console.log(`    ${ms(spent).padStart(7)}  ${name}`);
      console.log(`    ${ms(traced.spanMs - traced.busyMs).padStart(7)}  waiting (network, compiler ` +
                  'threads, IndexedDB, the GPU process)');
    }
  } finally {
    await browser.close();
    server.close();
    gzipOnly.server.close();
  }
  for (const failure of failures) console.error(failure);
  return met && failures.length === 0 ? 0 : 1;
}

process.exitCode = await main();
