// The page where things go wrong around it, in a real browser (Debian's chromium, headless,
// through puppeteer-core): addresses with other sites' tags in them, storage that fails or never
// answers, two tabs at once, files missing from the server, large pastes, and the player's own
// files going in and out. The screen is read from xterm.js's buffer.
//
//   node robustness_test.mjs CASE SITE_DIR [NATIVE_ZANPLAY]
//
// Exit status 0 passed, 1 failed, 77 skipped (no built page, no browser that starts here, or for
// a case that needs the native zanplay, none).
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import { Skip, check, checkPlaysFromMemory, freshPage, kAnotherCard, kPlayAgain, kStakePrompt, kTitle,
  kWaitMs, menu, messages, openPage, runCase, setKey, storageFailures, toMenu, typeLine, waitFor,
  waitForMessage, waitForScreen, waitForTitle } from './support.mjs';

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

function noticesOf(said, text) {
  return said.split('\n').filter((line) => line.includes(text));
}

// The keys typed into the key editor for `edits` ([key, text] pairs), then 0 to leave it.
function editorInput(edits) {
  return edits.map(([n, text]) => `${n}\r${text}\r`).join('') + '0\r';
}

// The file `file` that the native zanplay writes in a fresh directory `dir` when run with `args`
// on a terminal (a pseudo-terminal of script(1)) that types `input`. It is ended once the file
// is there (a key file or a recording once zanplay has ended: both are there before they are
// whole).
async function runNative(zanplay, dir, args, input, file) {
  if (!zanplay || !fs.existsSync(zanplay)) throw new Skip('no native zanplay to compare with');
  const script = ['/usr/bin/script', '/bin/script'].find((p) => fs.existsSync(p));
  if (!script) throw new Skip('no script(1) to give the native zanplay a terminal');
  fs.rmSync(dir, { recursive: true, force: true });
  fs.mkdirSync(dir, { recursive: true });
  const quoted = [zanplay, '--pace', '0', ...args].map((a) => `'${a}'`).join(' ');
  const child = spawn(script, ['-qec', quoted, '/dev/null'], {
    cwd: dir, detached: true, stdio: ['pipe', 'ignore', 'ignore'],
    env: { ...process.env, LC_ALL: 'C.UTF-8', TERM: 'xterm' },
  });
  let exited = false;
  child.on('exit', () => { exited = true; });
  child.stdin.write(Buffer.from(input, 'utf8'));
  const target = path.join(dir, file);
  try {
    for (let waited = 0; ; waited += 50) {
      // A key file is renamed into place whole; the editor is done once it has left.
      const whole = file === 'KEYS.ZAN' || file.endsWith('.cast');
      if (fs.existsSync(target) && (exited || !whole)) break;
      if (exited && !fs.existsSync(target)) throw new Error(`the native zanplay wrote no ${file}`);
      if (waited > kWaitMs) throw new Error(`the native zanplay wrote no ${file} in ${kWaitMs / 1000} s`);
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
  } finally {
    if (!exited) process.kill(-child.pid, 'SIGKILL');
  }
  return fs.readFileSync(target);
}

// The recording the native zanplay writes, run with `args` and --record on a terminal (as
// runNative's) that types `input`, once it has ended.
async function recordNative(zanplay, dir, args, input) {
  if (!zanplay || !fs.existsSync(zanplay)) throw new Skip('no native zanplay to compare with');
  const script = ['/usr/bin/script', '/bin/script'].find((p) => fs.existsSync(p));
  if (!script) throw new Skip('no script(1) to give the native zanplay a terminal');
  fs.rmSync(dir, { recursive: true, force: true });
  fs.mkdirSync(dir, { recursive: true });
  const file = path.join(dir, 'native.cast');
  const quoted = [zanplay, '--pace', '0', '--record', file, ...args].map((a) => `'${a}'`).join(' ');
  const child = spawn(script, ['-qec', quoted, '/dev/null'], {
    cwd: dir, detached: true, stdio: ['pipe', 'ignore', 'ignore'],
    env: { ...process.env, LC_ALL: 'C.UTF-8', TERM: 'xterm' },
  });
  const exited = new Promise((resolve) => child.on('exit', resolve));
  child.stdin.write(Buffer.from(input, 'utf8'));
  const status = await Promise.race([exited, new Promise((resolve) => setTimeout(resolve, kWaitMs))]);
  if (status === undefined) {
    process.kill(-child.pid, 'SIGKILL');
    throw new Error(`the native zanplay did not end in ${kWaitMs / 1000} s`);
  }
  return fs.readFileSync(file, 'utf8');
}

// A recording's lines, each parsed as JSON (a line that is not fails the case, naming it).
function castLines(text, what) {
  check(text.endsWith('\n'), `${what}: its last line is cut short`);
  return text.slice(0, -1).split('\n').map((line, i) => {
    try {
      return JSON.parse(line);
    } catch (error) {
      throw new Error(`${what}: line ${i + 1} is not JSON: ${error.message}`);
    }
  });
}

// The bytes of the download `name` once it has arrived in `dir` (and leaves no copy there).
async function downloaded(dir, name) {
  const file = path.join(dir, name);
  await waitFor(`a download of ${name}`, () => fs.existsSync(file));
  const bytes = fs.readFileSync(file);
  fs.rmSync(file);
  return bytes;
}

// `row.bytes` as a file named `row.name`, chosen through "Load" or dropped onto the page.
async function takeIn(page, work, row) {
  if (row.how === 'choose') {
    const dir = fs.mkdtempSync(path.join(work, 'load-'));
    fs.writeFileSync(path.join(dir, row.name), row.bytes);
    const [chooser] = await Promise.all([page.waitForFileChooser(), page.click('#load-files')]);
    await chooser.accept([path.join(dir, row.name)]);
  } else {
    await page.evaluate((name, bytes) => {
      const files = new DataTransfer();
      files.items.add(new File([Uint8Array.from(bytes)], name));
      document.getElementById('screen').dispatchEvent(
          new DragEvent('drop', { dataTransfer: files, bubbles: true, cancelable: true }));
    }, row.name, Array.from(row.bytes));
  }
}

// `head` followed by `size` bytes of `fill`, pasted onto the screen in a task of the page's own
// (so that the task's length is measured as a long task).
async function paste(page, head, fill, size) {
  await page.evaluate((text, more, count) => new Promise((resolve) => setTimeout(() => {
    const data = new DataTransfer();
    data.setData('text/plain', text + more.repeat(count));
    window.zanTerm.textarea.dispatchEvent(
        new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
    resolve();
  })), head, fill, size);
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

  // Storage that fails in each of three ways: the title (the page gives storage 3 s, then plays
  // from memory; without that deadline the screen stays black), one line saying keys and the
  // passport will not be kept, and a key edit that works from memory.
  async storageFails({ browser, url, failures }) {
    for (const row of storageFailures(url)) {
      const page = await freshPage(browser, failures);
      await row.prepare(page);
      await page.goto(url + '?pace=0');
      await waitForTitle(page).catch((error) => {
        throw new Error(`${row.name}: ${error.message}`);
      });
      await page.keyboard.press('Space');
      await menu(page);
      await checkPlaysFromMemory(page, row.name);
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

  // "Save recording": a seeded game of the page saved as a recording parses, its header names
  // zanplay, the seed and the KEYS.ZAN the game started with, and its "o" events are the very
  // bytes the native zanplay records for the same seed and keys (their times differ); its keys
  // are the terminal's too, an Alt and a key at the stake among them (Esc and the key).
  async recording({ browser, url, nativeZanplay, failures, scratchDir }) {
    const work = scratchDir('zan-recording-');
    const native = castLines(await recordNative(nativeZanplay, path.join(work, 'native'),
                                                ['--seed', '5'], ' b\x1bx100\rnnq'), 'the terminal\'s');
    const downloads = path.join(work, 'downloads');
    fs.mkdirSync(downloads);
    const page = await freshPage(browser, failures);
    const cdp = await browser.target().createCDPSession();
    await cdp.send('Browser.setDownloadBehavior', {
      behavior: 'allow', downloadPath: downloads, browserContextId: page.browserContext().id,
    });
    await page.goto(url + '?pace=0&seed=5');
    await toMenu(page);
    await page.keyboard.press('b');
    await waitForScreen(page, kStakePrompt);
    await page.keyboard.down('Alt');
    await page.keyboard.press('x');
    await page.keyboard.up('Alt');
    await typeLine(page, '100');
    await waitForScreen(page, kAnotherCard);
    await page.keyboard.press('n');
    await waitForScreen(page, kPlayAgain);
    await page.keyboard.press('n');
    await waitForScreen(page, /Credit \d+\. Your choice\?/);
    await page.keyboard.press('q');
    await waitForMessage(page, 'The game has ended.');
    const keys = await page.evaluate(async () => Array.from(await window.zanStorage.get('KEYS.ZAN')));
    await page.click('#save-cast');
    const savedBytes = await downloaded(downloads, 'zanplay.cast');
    const saved = castLines(savedBytes.toString('utf8'), 'the page\'s');
    // The terminal's zanplay verifies the page's recording.
    const savedFile = path.join(work, 'page.cast');
    fs.writeFileSync(savedFile, savedBytes);
    const verified = spawnSync(nativeZanplay, ['--verify', savedFile], { encoding: 'utf8' });
    check(verified.status === 0 && /^verified: \d+ events, credit \d+\n$/.test(verified.stdout),
          `zanplay --verify of the page's recording: status ${verified.status}, ` +
          `${verified.stdout}${verified.stderr}`);
    const [header] = saved;
    check(header.version === 2 && header.program === 'zanplay' && header.seed === 5 &&
          header.keys_zan === Buffer.from(keys).toString('base64'),
          `the header: ${JSON.stringify(header)}`);
    check(header.keys_zan === native[0].keys_zan, 'the page started with other keys than the terminal');
    const outputs = (lines) => lines.slice(1).filter((event) => event[1] === 'o').map((event) => event[2]);
    const [ours, theirs] = [outputs(saved), outputs(native)];
    const differs = ours.findIndex((text, i) => text !== theirs[i]);
    check(ours.length === theirs.length && differs < 0,
          `${ours.length} "o" events against the terminal's ${theirs.length}` +
          (differs < 0 ? '' : `; event ${differs + 1} differs: ${JSON.stringify(ours[differs])} ` +
                              `against ${JSON.stringify(theirs[differs])}`));
    const typed = (lines) => lines.slice(1).filter((event) => event[1] === 'i').map((event) => event[2]);
    check(JSON.stringify(typed(saved)) === JSON.stringify(typed(native)) &&
          typed(saved).includes('\x1bx'),
          `keys ${JSON.stringify(typed(saved))} against ${JSON.stringify(typed(native))}`);
  },

  // "Save" downloads the very bytes the native zanplay writes for the same key edits and the
  // same seed; "Load" and a drop take files by name, in any case, and refuse, with a line
  // saying why, those the programs could not read.
  async keyFiles({ browser, url, nativeZanplay, failures, scratchDir }) {
    const work = scratchDir('zan-files-');
    const edits = [[1, 'SAY "HI", é'], [3, '  LEAD'], [10, 'LAST']];
    const nativeKeys = await runNative(nativeZanplay, path.join(work, 'native'), ['KEYS'],
                                       editorInput(edits), 'KEYS.ZAN');
    const nativeMark = await runNative(nativeZanplay, path.join(work, 'native'),
                                       ['--seed', '7'], ' g', 'MARK.ZAN');
    const downloads = path.join(work, 'downloads');
    fs.mkdirSync(downloads);
    const page = await freshPage(browser, failures);
    const cdp = await browser.target().createCDPSession();
    await cdp.send('Browser.setDownloadBehavior', {
      behavior: 'allow', downloadPath: downloads, browserContextId: page.browserContext().id,
    });
    await page.goto(url + '?pace=0&seed=7');
    await toMenu(page);
    for (const [n, text] of edits) await setKey(page, n, text);
    await page.click('#save-keys');
    const saved = await downloaded(downloads, 'KEYS.ZAN');
    check(saved.equals(nativeKeys),
          `KEYS.ZAN: the page's ${JSON.stringify(saved.toString('latin1'))} against the ` +
          `terminal's ${JSON.stringify(nativeKeys.toString('latin1'))}`);
    await page.click('#save-mark');
    // The button reads the storage first: the line comes after that answer, not at the click.
    await waitForMessage(page, 'There is no MARK.ZAN yet');
    await page.keyboard.press('g');
    await waitForScreen(page, 'Hit a key to continue...');
    await page.click('#save-mark');
    const mark = await downloaded(downloads, 'MARK.ZAN');
    check(mark.equals(nativeMark), `MARK.ZAN: the page's ${mark} against the terminal's ${nativeMark}`);

    // Files taken in: a native KEYS.ZAN whose texts the keys then type, a passport; and files
    // refused, each leaving the stored files as they were.
    const other = await runNative(nativeZanplay, path.join(work, 'other'), ['KEYS'],
                                  editorInput([[1, 'FROM A TERMINAL']]), 'KEYS.ZAN');
    const tenLines = (ending) => Buffer.from(Array(10).fill('KEY').join(ending) + ending);
    const rows = [
      { name: 'keys.zan', bytes: tenLines('\r\n').subarray(0, 5 * 9), how: 'choose',
        says: 'KEYS.ZAN must be ten lines, each ended by CR LF, and this one has 9' },
      { name: 'KEYS.ZAN', bytes: tenLines('\n'), how: 'drop',
        says: 'KEYS.ZAN must be ten lines, each ended by CR LF, and line 1 is ended by a lone LF' },
      { name: 'Keys.Zan', bytes: tenLines('\r\n').subarray(0, 5 * 10 - 2), how: 'choose',
        says: 'its last line is not ended by CR LF' },
      { name: 'KEYS.ZAN', bytes: Buffer.from(Array(11).fill('KEY\r\n').join('')), how: 'drop',
        says: 'this one has 11' },
      { name: 'mark.zan', bytes: Buffer.from('12345'), how: 'drop',
        says: 'MARK.ZAN holds a passport number of 6 bytes, and this one has 5' },
      { name: 'notes.txt', bytes: Buffer.from('LOOK\r\n'), how: 'choose',
        says: 'only KEYS.ZAN and MARK.ZAN are taken' },
      { name: 'keys.zan', bytes: other, how: 'choose', says: 'keys.zan is loaded' },
      { name: 'Mark.zan', bytes: Buffer.from('271828'), how: 'drop',
        says: 'the passport number is now 271828' },
    ];
    const fresh = await freshPage(browser, failures);
    await fresh.goto(url + '?pace=0');
    await toMenu(fresh);
    const stored = () => fresh.evaluate(async () => {
      const read = async (name) => Array.from(await window.zanStorage.get(name) ?? []);
      return { keys: await read('KEYS.ZAN'), mark: await read('MARK.ZAN') };
    });
    for (const row of rows) {
      const before = await stored();
      const heard = (await messages(fresh)).length;
      await takeIn(fresh, work, row);
      await waitForMessage(fresh, row.says, heard);
      const after = await stored();
      const loaded = row.says.includes('loaded') || row.says.includes('is now');
      check(loaded !== (JSON.stringify(after) === JSON.stringify(before)),
            `${row.name}: the stored files ${loaded ? 'did not change' : 'changed'}`);
    }
    await fresh.keyboard.press('t');
    await waitForScreen(fresh, kTitle);
    await fresh.keyboard.press('Space');
    await menu(fresh);
    await fresh.keyboard.press('b');
    await waitForScreen(fresh, kStakePrompt);
    await fresh.keyboard.press('F1');
    await waitForScreen(fresh, `${kStakePrompt} FROM A TERMINAL`);
    await fresh.keyboard.press('Enter');
    await fresh.keyboard.press('Escape');
  },

  // A paste is text for the line being read only, up to its first line end; at a one-key read
  // it is dropped. Ten megabytes of it leave the page taking keys, and a key typed after
  // it echoes.
  async largePaste({ page, url }) {
    await page.goto(url + '?pace=0&credit=1000');
    await toMenu(page);
    await page.evaluate(() => {
      window.zanLongTasks = [];
      new PerformanceObserver((list) => {
        for (const entry of list.getEntries()) window.zanLongTasks.push(entry.duration);
      }).observe({ type: 'longtask' });
    });
    const kTenMegabytes = 10 * 1000 * 1000;
    // At the menu's one-key read: dropped whole (its Q would end the game).
    await paste(page, 'q', 'Q', kTenMegabytes);
    await page.keyboard.press('b');
    await waitForScreen(page, kStakePrompt);
    check(!(await messages(page)).includes('The game has ended'), 'the paste chose Q at the menu');
    // At the stake's line: its first line only.
    await paste(page, '12\r\n34', '5', kTenMegabytes);
    await waitForScreen(page, `${kStakePrompt} 12`);
    await page.keyboard.type('0');
    const shown = await waitForScreen(page, `${kStakePrompt} 120`);
    check(!/ 120\S/.test(shown), `more than the paste's first line is typed:\n${shown}`);
    await page.keyboard.press('Enter');
    await waitForScreen(page, "'Another card, Yes or No?'");
    await page.keyboard.press('n');
    await waitForScreen(page, "'Do you want to play again, yes?'");
    await page.keyboard.press('n');
    await waitForScreen(page, /Credit (1120|880)\. Your choice\?/);
    // A key text with no line end in ten megabytes: the editor's line takes what it holds.
    await page.keyboard.press('k');
    await waitForScreen(page, 'Which key to change?');
    await typeLine(page, '6');
    await waitForScreen(page, 'KEY 6 -');
    await paste(page, '', 'Z', kTenMegabytes);
    await page.keyboard.press('Enter');
    await waitForScreen(page, /^F6 {2}Z{15} /m);
    // How long the page's tasks take is the bench's to measure (./zan bench web gives the
    // longest task of a 10 MB paste against its goal); here it is only shown.
    const longest = await page.evaluate(() => Math.max(0, ...window.zanLongTasks));
    console.log(`the longest task of the page meanwhile: ${longest} ms`);
  },

  // Text inserted as input (CDP Input.insertText, as a phone's keyboard, its clipboard chips and
  // dictation send it) or handed to xterm.js's onData in one call: longer than a line, or with a
  // line end after other text, it is a paste; shorter, it is typed. What the program is handed
  // is taken at the page's read, so that the 80 characters are seen whole, not only as far as
  // the screen shows them.
  async insertedText({ page, url }) {
    await page.goto(url + '?pace=0&seed=1&credit=1000');
    await toMenu(page);
    await page.evaluate(() => {
      window.zanHanded = '';
      const read = window.Module.zanPage.read;
      window.Module.zanPage.read = async (...args) => {
        const bytes = await read(...args);
        window.zanHanded += new TextDecoder().decode(bytes);
        return bytes;
      };
    });
    const session = await page.createCDPSession();
    const kTenMegabytes = 10 * 1000 * 1000;
    const digits = '1234567890'.repeat(10);
    const onStakeRow = (line) => (shown) => shown.split('\n').some((row) => row.trimEnd() === line);
    const rows = [
      { what: 'ten megabytes starting with q at the menu', text: 'q' + 'Q'.repeat(kTenMegabytes),
        then: 'b', handed: 'b', shows: kStakePrompt },
      { what: 'ten megabytes at the stake', text: digits.repeat(kTenMegabytes / 100),
        then: 'Backspace', handed: digits.slice(0, 80) + '\x7f',
        shows: onStakeRow(`${kStakePrompt} ${digits.slice(0, 80 - kStakePrompt.length - 2)}`),
        clear: 80 - kStakePrompt.length - 2 },
      { what: 'a 100-character line and ten megabytes after its line end', text: digits + '\r\n' +
        '5'.repeat(kTenMegabytes), then: 'Backspace', handed: digits.slice(0, 80) + '\x7f',
        shows: onStakeRow(`${kStakePrompt} ${digits.slice(0, 80 - kStakePrompt.length - 2)}`),
        clear: 80 - kStakePrompt.length - 2 },
      { what: 'a short line with its line end', text: '12\r', then: '0', handed: '120',
        shows: onStakeRow(`${kStakePrompt} 120`), clear: 3 },
      { what: 'ten megabytes to onData', via: 'onData', text: 'AB\rCD' + 'E'.repeat(kTenMegabytes),
        then: 'Backspace', handed: 'AB\x7f', shows: onStakeRow(`${kStakePrompt} A`), clear: 1 },
      { what: 'a short line with its line end to onData', via: 'onData', text: '34\r\n',
        then: '5', handed: '345', shows: onStakeRow(`${kStakePrompt} 345`), clear: 3 },
    ];
    for (const row of rows) {
      await page.evaluate(() => { window.zanHanded = ''; });
      if (row.via === 'onData') {
        await page.evaluate((text) => window.zanTerm.input(text), row.text);
      } else {
        await session.send('Input.insertText', { text: row.text });
      }
      await page.keyboard.press(row.then);
      await waitForScreen(page, row.shows).catch((error) => {
        throw new Error(`${row.what}: ${error.message}`);
      });
      const handed = await page.evaluate(() => window.zanHanded);
      check(handed === row.handed, `${row.what}: the program was handed ${
        JSON.stringify(handed.slice(0, 200))}, not ${JSON.stringify(row.handed)}`);
      check(!(await messages(page)).includes('The game has ended'), `${row.what}: the game ended`);
      for (let i = 0; i < (row.clear ?? 0); ++i) await page.keyboard.press('Backspace');
      await waitForScreen(page, onStakeRow(kStakePrompt));
    }

    // Short text is typed: a stake, n at one question, y at the next, which deals again.
    await session.send('Input.insertText', { text: '100' });
    await page.keyboard.press('Enter');
    await waitForScreen(page, kAnotherCard);
    await session.send('Input.insertText', { text: 'n' });
    await waitForScreen(page, kPlayAgain);
    await session.send('Input.insertText', { text: 'y' });
    await waitForScreen(page, (shown) => shown.includes(kStakePrompt) && !shown.includes(kPlayAgain));
  },

  // Each way the page can fail to start is said on the screen, and a script missing or blocked
  // by its name; while it loads, the screen says so. The scripts the game can do without leave
  // it playing; with JavaScript off the page says it needs it.
  async startFailures({ browser, url, siteDir, failures, serve, copySite }) {
    const removed = (name) => (dir) => fs.rmSync(path.join(dir, name));
    const missing = (name, what) => `${name}, ${what}, cannot be loaded: it is missing on the server`;
    const rows = [
      { name: 'opened as a file', address: (dir) => 'file://' + path.join(dir, 'index.html'),
        says: 'opened as a file (file:)' },
      { name: 'no WebAssembly', says: 'has no WebAssembly',
        prepare: (page) => page.evaluateOnNewDocument(() => { delete window.WebAssembly; }) },
      { name: 'zan.wasm missing', says: 'zan.wasm, the game\'s program, is missing',
        site: removed('zan.wasm') },
      { name: 'zan.wasm damaged', says: 'zan.wasm, the game\'s program, is damaged',
        site: (dir) => fs.writeFileSync(path.join(dir, 'zan.wasm'),
                                        fs.readFileSync(path.join(siteDir, 'zan.wasm')).subarray(0, 4096)) },
      { name: 'xterm.js missing', says: missing('xterm.js', 'the terminal that shows the screen'),
        site: removed('xterm.js') },
      { name: 'zan_storage.js missing',
        says: missing('zan_storage.js', 'which keeps the game\'s files in the browser'),
        site: removed('zan_storage.js') },
      { name: 'zan_page.js missing', says: missing('zan_page.js', 'which runs the game in the page'),
        site: removed('zan_page.js') },
      { name: 'zan.js missing', says: 'zan.js, the start of the game\'s program, cannot be loaded',
        site: removed('zan.js') },
      { name: 'xterm.js blocked', says: 'xterm.js, the terminal that shows the screen, cannot be loaded',
        prepare: async (page) => {
          await page.setRequestInterception(true);
          page.on('request', (request) => (request.url().endsWith('/xterm.js')
            ? request.abort('blockedbyclient') : request.continue()));
        } },
    ];
    for (const row of rows) {
      const dir = copySite();
      if (row.site) row.site(dir);
      const server = await serve(dir);
      const page = await freshPage(browser, failures, { tolerant: true });
      if (row.prepare) await row.prepare(page);
      await page.goto(row.address ? row.address(dir) : server.url + '?pace=0');
      // The notice is written a line at a time, and xterm.js may parse the lines in different
      // frames: the last line says that all of it is on the screen.
      const shown = await waitForScreen(page, (text) => text.includes('The game cannot go on.') &&
                                                        text.includes('Reload the page to try again.'))
        .catch((error) => { throw new Error(`${row.name}: ${error.message}`); });
      check(shown.replace(/\s+/g, ' ').includes(row.says), `${row.name}:\n${shown}`);
      check(!shown.includes('Aborted('), `${row.name}: emscripten's words:\n${shown}`);
      check(!shown.includes('Loading'), `${row.name}: the screen still says it loads:\n${shown}`);
      const said = await messages(page);
      check(said.replace(/\s+/g, ' ').includes(row.says), `${row.name}: below the screen:\n${said}`);
      await page.close();
    }

    // Without the WebGL renderer or zan_offline.js the game plays.
    for (const name of ['addon-webgl.js', 'zan_offline.js']) {
      const dir = copySite();
      fs.rmSync(path.join(dir, name));
      const server = await serve(dir);
      const page = await freshPage(browser, failures, { tolerant: true });
      await page.goto(server.url + '?pace=0');
      await toMenu(page).catch((error) => { throw new Error(`${name} missing: ${error.message}`); });
      await page.close();
    }

    // JavaScript off: the page's own line says the game needs it, and nothing says it loads.
    {
      const page = await freshPage(browser, failures, { tolerant: true });
      await page.setJavaScriptEnabled(false);
      await page.goto(url + '?pace=0');
      const shown = await page.$eval('#stage', (stage) => stage.innerText);
      check(shown.replace(/\s+/g, ' ').includes('The game needs JavaScript, which this browser has ' +
                                                 'turned off for this page'),
            `without JavaScript the screen shows:\n${shown}`);
      check(!shown.includes('Loading'), `without JavaScript the screen says it loads:\n${shown}`);
      await page.close();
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

  // ?daily=YYYY-MM-DD deals the cards zanplay --daily=YYYY-MM-DD deals in the terminal: the same
  // seed and the same hands on the screen; the page's recording of it and its proof line verify
  // in the terminal; another day's table is another seed.
  async dailySeed({ browser, url, nativeZanplay, failures, scratchDir }) {
    const work = scratchDir('zan-daily-');
    const keys = '100\rnn';
    const native = await runNative(nativeZanplay, path.join(work, 'native'),
                                   ['--daily=2027-01-04'], keys, 'daily-2027-01-04.cast');
    const lines = native.toString('utf8').split('\n').filter((line) => line !== '');
    const header = JSON.parse(lines[0]);
    // The seed as written: 64 bits, more than a JavaScript number holds exactly.
    const seed = /"seed": (\d+)/.exec(lines[0])?.[1];
    const events = lines.slice(1).map((line) => JSON.parse(line));
    const sent = events.filter(([, code]) => code === 'o').map(([, , text]) => text).join('');
    const page = await freshPage(browser, failures);
    await page.goto(url + '?daily=2027-01-04&pace=0');
    const dealt = await waitForScreen(page, kStakePrompt);
    await waitForMessage(page, 'zanplay: the daily table of 2027-01-04 (seed ');
    const said = await messages(page);
    check(said.includes(`zanplay: the daily table of 2027-01-04 (seed ${seed})`),
          `the page's seed is not the terminal's ${seed}:\n${said}`);
    check(seed !== undefined && JSON.stringify(header.routines) === '["BACC"]',
          `the terminal's recording is not of the daily table: ${lines[0]}`);
    // The hands' rows as the page shows them, each as the terminal was sent it.
    const hands = dealt.split('\n').filter((row) => /[♥♦♣♠]/.test(row)).map((row) => row.trimEnd());
    check(hands.length > 0, `the page shows no cards:\n${dealt}`);
    for (const row of hands) {
      check(sent.includes(row), `the page's row "${row}" is not in the terminal's deal`);
    }
    // Played to the end and saved: the page's recording and its proof line, which the terminal's
    // zanplay checks.
    await typeLine(page, '100');
    await waitForScreen(page, kAnotherCard);
    await page.keyboard.press('n');
    await waitForScreen(page, kPlayAgain);
    await page.keyboard.press('n');
    await waitForMessage(page, 'The game has ended.');
    const downloads = path.join(work, 'downloads');
    fs.mkdirSync(downloads);
    const cdp = await browser.target().createCDPSession();
    await cdp.send('Browser.setDownloadBehavior', {
      behavior: 'allow', downloadPath: downloads, browserContextId: page.browserContext().id,
    });
    await page.click('#save-cast');
    const saved = await downloaded(downloads, 'zanplay.cast');
    await waitForMessage(page, 'The recording\'s proof: zan daily 2027-01-04 credit ');
    const proof = /The recording's proof: (zan daily [^\n]*)/.exec(await messages(page))[1].trim();
    const file = path.join(work, 'daily.cast');
    fs.writeFileSync(file, saved);
    const checked = spawnSync(nativeZanplay, ['--verify', file, '--proof', proof], { encoding: 'utf8' });
    check(checked.status === 0 && checked.stdout.includes('the proof holds: the daily table of 2027-01-04'),
          `zanplay --verify --proof of the page's daily game: status ${checked.status}, ` +
          `${checked.stdout}${checked.stderr}`);
    const claimed = proof.replace(/ credit \S+ /, ' credit 123456 ');
    const refused = spawnSync(nativeZanplay, ['--verify', file, '--proof', claimed], { encoding: 'utf8' });
    check(refused.status === 1 && refused.stderr.includes('the proof claims credit 123456'),
          `a proof claiming another credit: status ${refused.status}, ${refused.stderr}`);
    await page.close();

    // Another day: another seed.
    const other = await freshPage(browser, failures);
    await other.goto(url + '?daily=2027-01-05&pace=0');
    await waitForScreen(other, kStakePrompt);
    await waitForMessage(other, 'zanplay: the daily table of 2027-01-05 (seed ');
    check(!(await messages(other)).includes(`(seed ${seed})`),
          'the next day deals from the same seed');
    await other.close();
  },
};

await runCase(cases, { script: 'robustness_test.mjs', extra: 'nativeZanplay' });
