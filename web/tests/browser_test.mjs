// The page in a real browser (Debian's chromium, headless, through puppeteer-core): each case
// plays through xterm.js as a person would and reads the screen back from its buffer. Any page
// error, uncaught exception or failed load fails the case.
//
//   node browser_test.mjs CASE SITE_DIR [OUTPUT_DIR]
//
// Exit status 0 passed, 1 failed, 77 skipped (no built page, or no browser that starts here).
import fs from 'node:fs';
import path from 'node:path';

import { check, checkPlaysFromMemory, kAnotherCard, kPlayAgain, kStakePrompt, menu, messages,
  openPage, runCase, screenRows, screenText, setKey, toMenu, typeLine, waitForMessage,
  waitForScreen, waitForTitle } from './support.mjs';

// The cell at row, col (from 1): its glyph and its colours as palette numbers.
async function cell(page, row, col) {
  return page.evaluate((y, x) => {
    const buffer = window.zanTerm.buffer.active;
    const c = buffer.getLine(buffer.viewportY + y).getCell(x);
    return { text: c.getChars(), fg: c.isFgDefault() ? -1 : c.getFgColor(),
             bg: c.isBgDefault() ? -1 : c.getBgColor() };
  }, row - 1, col - 1);
}

async function cursorHidden(page) {
  return page.evaluate(() => window.zanTerm._core.coreService.isCursorHidden);
}

// From now on every keydown the page sees is kept in window.zanKeydowns as [key, altKey,
// defaultPrevented], read after the page's own handlers have run.
async function recordKeydowns(page) {
  await page.evaluate(() => {
    window.zanKeydowns = [];
    window.addEventListener('keydown', (event) => {
      setTimeout(() => window.zanKeydowns.push([event.key, event.altKey, event.defaultPrevented]));
    }, true);
  });
}

// Baccarat values of the ranks shown on a card's top row.
function cardValue(rank) {
  if (rank === 'A') return 1;
  if (['10', 'J', 'Q', 'K'].includes(rank)) return 0;
  const n = Number(rank);
  check(n >= 2 && n <= 9, `no card rank: ${rank}`);
  return n;
}

// The ranks of the cards on a row of card tops, the player's left of column 46, the Banker's
// from it.
function hands(rankRow) {
  const player = [];
  const banker = [];
  for (const match of rankRow.matchAll(/│ (\S+)\s*│/g)) {
    (match.index < 45 ? player : banker).push(match[1]);
  }
  return { player, banker };
}

const total = (ranks) => ranks.reduce((sum, rank) => sum + cardValue(rank), 0) % 10;

const cases = {
  // The title's panel and its letters, as the terminal shows them.
  async title({ page, url }) {
    await page.goto(url + '?pace=0');
    await waitForTitle(page);
    const rows = await screenRows(page);
    const margin = ' '.repeat(25);
    check(rows[6].trimEnd() === margin + '▀▀▀▀▀▀███    ▄█▀█▄    ███▄   ██', `row 7: ${rows[6]}`);
    check(rows[7].trimEnd() === margin + '  ▄▄█▀▀     ██▄▄▄██   ██ ▀█▄ ██', `row 8: ${rows[7]}`);
    check(rows[8].trimEnd() === margin + '███▄▄▄▄▄▄   ██   ██   ██   ▀███', `row 9: ${rows[8]}`);
    check(rows.some((row) => row.includes('(C) 1991 Ostrel Loom. Share freely')), 'no notice');
    const panel = await cell(page, 6, 18);
    check(panel.bg === 7, `the panel at 6,18 is on ${panel.bg}, not 7`);
    const letter = await cell(page, 8, 30);
    check(letter.text === '█' && letter.fg === 0, `8,30 is ${JSON.stringify(letter)}`);
    const outside = await cell(page, 6, 5);
    check(outside.bg !== 7, 'the panel reaches column 5');
    check((await messages(page)).includes('wrote one with ten starter keys'),
          'no word of the starter KEYS.ZAN');
    // The title hides the cursor, the menu shows it again (xterm.js keeps DECTCEM in its core).
    check(await cursorHidden(page), 'the cursor shows on the title');
    await page.keyboard.press('Space');
    await menu(page, 1000);
    check(!(await cursorHidden(page)), 'the cursor is hidden at the menu');
  },

  // A seeded game to its settlement: the credit follows the cards shown.
  async cardGame({ page, url, outputDir }) {
    await page.goto(url + '?seed=1&credit=500&pace=0');
    await toMenu(page, 500);
    await page.keyboard.press('b');
    await waitForScreen(page, kStakePrompt);
    await typeLine(page, '100');
    await waitForScreen(page, kAnotherCard);
    await page.keyboard.press('n');
    await waitForScreen(page, kPlayAgain);
    const rows = await screenRows(page);
    const rankRow = rows.find((row) => /^│ \S+\s+│/.test(row));
    check(rankRow !== undefined, `no cards on the table:\n${rows.join('\n')}`);
    const { player, banker } = hands(rankRow);
    check(player.length >= 2 && banker.length >= 2, `hands ${player} against ${banker}`);
    const won = total(player) > total(banker);
    const credit = won ? 600 : 400;
    check(rows[12].trim() === `CREDIT: ${credit}`,
          `${player} against ${banker}: row 13 says "${rows[12].trim()}", not CREDIT: ${credit}`);
    check(rows[14].startsWith('Your hand,  BET: 100'), `row 15: ${rows[14]}`);
    if (outputDir) {
      await page.screenshot({ path: path.join(outputDir, 'card-table.png'),
                              clip: await page.$eval('#screen', (e) => {
                                const r = e.getBoundingClientRect();
                                return { x: r.x, y: r.y, width: r.width, height: r.height };
                              }) });
    }
    await page.keyboard.press('n');
    await menu(page, credit);
    await page.keyboard.press('q');
    await waitForMessage(page, `Credit: ${credit}`);
    check((await messages(page)).endsWith('The game has ended.'),
          `no word of the end: ${await messages(page)}`);
    // The screen says so too, with a button that plays again, with the same options.
    const end = await page.waitForSelector('#ended').then((panel) => panel.evaluate((e) => e.innerText));
    check(end.includes('The game has ended.') && end.includes('Play again'), `the end says ${end}`);
    await Promise.all([page.waitForNavigation(), page.click('#play-again')]);
    await toMenu(page, 500);
  },

  // A key changed in the editor is in the browser's storage: after a reload its function key
  // types the new text.
  async keysSurviveReload({ page, url }) {
    await page.goto(url + '?pace=0');
    await toMenu(page);
    await setKey(page, 3, 'SAVED IN IDB');

    await page.reload();
    await toMenu(page);
    check(!(await messages(page)).includes('starter keys'), 'the starter file was written again');
    await page.keyboard.press('b');
    await waitForScreen(page, kStakePrompt);
    await page.keyboard.press('F3');
    await waitForScreen(page, `${kStakePrompt} SAVED IN IDB`);
  },

  // G leads into adieu, through its pages to Esc, and back to a fresh zanplay.
  async graduation({ page, url }) {
    await page.goto(url + '?pace=0&credit=700');
    await toMenu(page, 700);
    await page.keyboard.press('g');
    await waitForScreen(page, 'Hit a key to continue...');
    const said = await messages(page);
    const passport = /passport number (\d{6})/.exec(said);
    check(passport !== null, `no passport written: ${said}`);
    check((await screenText(page)).includes(passport[1]), 'the panel lacks the passport');
    await page.keyboard.press('n');
    await waitForScreen(page, 'ZAN, you are now a MAGUS.');
    await page.keyboard.press('n');
    await waitForScreen(page, 'You may like to run a MAGUS program');
    await page.keyboard.press('n');
    await waitForScreen(page, 'The Academy of Quillmere, and the art of a MAGUS');
    await page.keyboard.press('Escape');
    await waitForScreen(page, 'June 1991');
    check(!(await screenText(page)).includes('Quillmere'), 'adieu is still on the screen');
    await page.keyboard.press('Space');
    await menu(page, 700);
  },

  // Where the system asks for reduced motion, adieu's opening split comes as one frame: the
  // screen goes from the menu straight to the parted screen. Without it the split slides, a
  // row a step. Every screen xterm.js has parsed a write into is looked at, at the page's own
  // pace, so that the steps of a split in motion are frames apart.
  async reducedMotion({ page, url }) {
    for (const reduce of [true, false]) {
      const what = reduce ? 'reduced motion' : 'in motion';
      await page.emulateMediaFeatures([
        { name: 'prefers-reduced-motion', value: reduce ? 'reduce' : 'no-preference' }]);
      await page.goto(url + '?credit=700');
      await toMenu(page, 700);
      await page.evaluate(() => {
        window.zanShown = [];
        window.zanTerm.onWriteParsed(() => {
          const buffer = window.zanTerm.buffer.active;
          const rows = [];
          for (let y = 0; y < 24; ++y) {
            rows.push(buffer.getLine(buffer.viewportY + y).translateToString(true));
          }
          const shown = rows.join('\n');
          if (window.zanShown.at(-1) !== shown) window.zanShown.push(shown);
        });
      });
      await page.keyboard.press('g');
      await waitForScreen(page, 'GOODBYE, MASTER!');
      const shown = await page.evaluate(() => window.zanShown);
      // From the menu with its answer to the goodbye: what is neither is a frame in motion.
      const answered = shown.findIndex((rows) => rows.includes('Your choice? G'));
      check(answered >= 0, `${what}: the menu's answer was never shown`);
      const moving = shown.slice(answered + 1).filter(
          (rows) => rows.trim() !== '' && !rows.includes('GOODBYE, MASTER!'));
      if (reduce) {
        check(moving.length === 0,
              `${what}: ${moving.length} frames of the split:\n${moving.join('\n--\n')}`);
      } else {
        check(moving.length > 1, `${what}: the split did not slide (${moving.length} frames)`);
      }
      await waitForScreen(page, 'Hit a key to continue...');
      await page.keyboard.press('n');
      await waitForScreen(page, 'ZAN, you are now a MAGUS.');
    }
  },

  // F1-F10 go to the program, not to the browser (help, find, reload...), and type their texts.
  async functionKeys({ page, url }) {
    await page.goto(url + '?pace=0');
    await toMenu(page);
    await page.keyboard.press('b');
    await waitForScreen(page, kStakePrompt);
    await recordKeydowns(page);
    await page.keyboard.press('F1');
    await waitForScreen(page, `${kStakePrompt} LOOK`);
    for (let n = 2; n <= 10; ++n) await page.keyboard.press(`F${n}`);
    await page.waitForFunction(() => window.zanKeydowns.length >= 10);
    const seen = await page.evaluate(() => window.zanKeydowns);
    for (let n = 1; n <= 10; ++n) {
      const event = seen.find(([key, altKey]) => !altKey && key === `F${n}`);
      check(event !== undefined, `no keydown for F${n}`);
      check(event[2] === true, `F${n}: the browser's default action was not prevented`);
    }
  },

  // Alt+1 ... Alt+9, Alt+0 type the texts of F1 ... F10 as well (the browser keeps some function
  // keys for itself on some systems), and the browser's own use of them (tabs) is prevented.
  async altDigits({ page, url }) {
    await page.goto(url + '?pace=0');
    await toMenu(page);
    await page.keyboard.press('b');
    await waitForScreen(page, kStakePrompt);
    await recordKeydowns(page);
    const alt = async (key) => {
      await page.keyboard.down('Alt');
      await page.keyboard.press(key);
      await page.keyboard.up('Alt');
    };
    await alt('1');
    await waitForScreen(page, `${kStakePrompt} LOOK`);
    await alt('0');
    await waitForScreen(page, `${kStakePrompt} LOOKWEST`);
    for (const key of ['2', '3', '4', '5', '6', '7', '8', '9']) await alt(key);
    await page.waitForFunction(
      () => window.zanKeydowns.filter(([key, altKey]) => altKey && /^[0-9]$/.test(key)).length >= 10);
    const seen = await page.evaluate(() => window.zanKeydowns);
    for (const digit of ['1', '2', '3', '4', '5', '6', '7', '8', '9', '0']) {
      const event = seen.find(([key, altKey]) => altKey && key === digit);
      check(event !== undefined, `no keydown for Alt+${digit}`);
      check(event[2] === true, `Alt+${digit}: the browser's default action was not prevented`);
    }
  },

  // Two pages edit the keys at once and save in turn: the later save wins, whole.
  async laterSaveWins({ page, url, browser, failures }) {
    const other = await openPage(browser, failures);
    await page.goto(url + '?pace=0');
    await toMenu(page);
    await other.goto(url + '?pace=0');
    await toMenu(other);
    const change = async (p, key, text) => {
      await typeLine(p, String(key));
      await waitForScreen(p, `KEY ${key} -`);
      await typeLine(p, text);
      await waitForScreen(p, new RegExp(`F${key} {1,2}${text}`));
    };
    await page.bringToFront();
    await page.keyboard.press('k');
    await waitForScreen(page, 'Which key to change?');
    await other.bringToFront();
    await other.keyboard.press('k');
    await waitForScreen(other, 'Which key to change?');
    await page.bringToFront();
    await change(page, 1, 'FIRST TAB');
    await change(page, 2, 'FIRST TAB TOO');
    await typeLine(page, '0');
    await menu(page, 1000);
    await other.bringToFront();
    await change(other, 1, 'SECOND TAB');
    await typeLine(other, '0');
    await menu(other, 1000);

    await page.bringToFront();
    await page.reload();
    await toMenu(page);
    await page.keyboard.press('k');
    const shown = await waitForScreen(page, 'Which key to change?');
    check(/F1 {2}SECOND TAB/.test(shown), `F1 is not the second tab's:\n${shown}`);
    check(/F2 {2}INVENTORY/.test(shown), `F2 is not the second tab's (a mix):\n${shown}`);
  },

  // Two tabs' key editors: A saves F1, then B, whose editor read KEYS.ZAN before A's save, saves
  // F2. B's table is kept whole, and B, only B, says that its save replaced a changed file. A
  // save from an editor that read the file as it then was says nothing.
  async laterSaveTold({ page, url, browser, failures }) {
    const kNote = 'KEYS.ZAN had been changed in another tab while you edited; your ten keys ' +
                  'replaced it';
    const other = await openPage(browser, failures);
    await page.goto(url + '?pace=0');
    await toMenu(page);
    await other.goto(url + '?pace=0');
    await toMenu(other);
    const notes = async (p) => (await messages(p)).split('\n').filter((line) => line === kNote).length;
    const edit = async (p, key, text) => {
      await typeLine(p, String(key));
      await waitForScreen(p, `KEY ${key} -`);
      await typeLine(p, text);
      await waitForScreen(p, new RegExp(`F${key} {1,2}${text}`));
      await typeLine(p, '0');
      await menu(p);
    };
    for (const p of [page, other]) {
      await p.bringToFront();
      await p.keyboard.press('k');
      await waitForScreen(p, 'Which key to change?');
    }
    await page.bringToFront();
    await edit(page, 1, 'FROM A');
    await other.bringToFront();
    await edit(other, 2, 'FROM B');
    await waitForMessage(other, kNote);
    check(await notes(other) === 1, `B says it ${await notes(other)} times:\n${await messages(other)}`);
    check(await notes(page) === 0, `A, whose save replaced nothing, says:\n${await messages(page)}`);

    // A's editor reads B's file and saves over it: nothing to say.
    await page.bringToFront();
    await setKey(page, 3, 'A AGAIN');
    const third = await openPage(browser, failures);
    await third.goto(url + '?pace=0');
    await toMenu(third);
    await third.keyboard.press('k');
    const shown = await waitForScreen(third, 'Which key to change?');
    for (const [key, text] of [[1, 'LOOK'], [2, 'FROM B'], [3, 'A AGAIN']]) {
      check(new RegExp(`F${key} {2}${text}`).test(shown), `F${key} is not ${text}:\n${shown}`);
    }
    check(await notes(page) === 0, `A says after a save over a file it read:\n${await messages(page)}`);
    check(await notes(other) === 1, `B says it ${await notes(other)} times`);
  },

  // A save in one page keeps the files another page saved meanwhile: the passport that the
  // first page's graduation wrote is still there after the second page saves its keys.
  async otherPagesFilesKept({ page, url, browser, failures }) {
    const other = await openPage(browser, failures);
    await other.goto(url + '?pace=0');
    await toMenu(other);
    await page.goto(url + '?pace=0');
    await toMenu(page);
    await page.keyboard.press('g');
    await waitForScreen(page, 'Hit a key to continue...');
    const passport = /passport number (\d{6})/.exec(await messages(page));
    check(passport !== null, 'no passport written');
    await other.bringToFront();
    await setKey(other, 5, 'LATER');

    await page.bringToFront();
    await page.reload();
    await toMenu(page);
    await page.keyboard.press('g');
    await waitForScreen(page, 'Hit a key to continue...');
    check(!(await messages(page)).includes('passport number'), 'MARK.ZAN was lost');
    check((await screenText(page)).includes(passport[1]), 'another passport on the panel');
  },

  // Options the page cannot take are refused with zanplay's own words, before anything runs.
  // The words are on the screen as text, with a link to this address without the option, which
  // "Play again" opens; a value that is markup stays text and runs nothing.
  async badOptions({ page, url, failures }) {
    page.on('dialog', (dialog) => {
      failures.push(`the page opened a dialog: ${dialog.message()}`);
      dialog.dismiss();
    });
    const markup = '<img src=x onerror=alert(1)>';
    const refused = [
      ['?credit=abc', 'zanplay: --credit: not a number: abc', ''],
      ['?seed=-5', 'zanplay: --seed: not a whole number of 0 or more: -5', ''],
      ['?pace=99999999999999999999', 'zanplay: --pace: too large: 99999999999999999999', ''],
      [`?pace=0&credit=${markup}&seed=4`, `zanplay: --credit: not a number: ${markup}`, '?pace=0&seed=4'],
    ];
    for (const [query, said, without] of refused) {
      await page.goto(url + query);
      await waitForMessage(page, 'The game has ended');
      const shown = await messages(page);
      check(shown.startsWith(said), `${query}: ${shown}`);
      check((await screenText(page)).trim() === '', `${query}: the screen shows something`);
      const end = await page.waitForSelector('#ended').then((panel) => panel.evaluate((e) => ({
        text: e.innerText, link: e.querySelector('a')?.href, images: document.querySelectorAll('img').length,
      })));
      check(end.text.includes(said) && end.text.includes('Play again'), `${query}: the screen says ${end.text}`);
      check(end.link === url + without, `${query}: the link goes to ${end.link}`);
      check(end.images === 0, `${query}: the page holds ${end.images} images`);
    }
    await Promise.all([page.waitForNavigation(), page.click('#play-again')]);
    check(page.url() === url + '?pace=0&seed=4', `"Play again" opens ${page.url()}`);
    await toMenu(page);
  },

  // Every notice is linked from the page and served beside it: the project's own, emscripten's
  // and one for each @xterm package the site was built with (xterm.js and any addon).
  async notices({ page, url }) {
    await page.goto(url + '?pace=0');
    await waitForScreen(page, 'June 1991');
    const links = await page.$$eval('#notices a', (anchors) => anchors.map((a) => a.href));
    const xtermDir = path.join(path.dirname(new URL(import.meta.url).pathname),
                               '../node_modules/@xterm');
    const expected = [
      ['LICENSE.txt', 'Copyright (c) 2026 the authors of the ZAN side programs'],
      ['LICENSE.emscripten.txt', 'The Emscripten Authors'],
      ...fs.readdirSync(xtermDir).map((name) => [`LICENSE.${name}.txt`, 'The xterm.js authors']),
    ];
    check(expected.length > 2, `no @xterm package in ${xtermDir}`);
    for (const [name, holder] of expected) {
      const href = new URL(name, url).href;
      check(links.includes(href),
            `the page does not link ${name}: ${links.join(' ')}`);
      const response = await fetch(href);
      check(response.ok, `${name}: ${response.status}`);
      check(response.headers.get('content-type').startsWith('text/plain'),
            `${name} is served as ${response.headers.get('content-type')}`);
      const text = await response.text();
      check(text.includes(holder), `${name} does not name ${holder}`);
      check(/Permission is hereby granted/.test(text), `${name} holds no grant`);
    }
  },

  // Without IndexedDB the page still plays, and says once that keys will not be kept.
  async withoutStorage({ page, url }) {
    await page.evaluateOnNewDocument(() => {
      IDBFactory.prototype.open = () => { throw new DOMException('refused', 'SecurityError'); };
    });
    await page.goto(url + '?pace=0');
    await toMenu(page);
    await checkPlaysFromMemory(page, 'IndexedDB refused');
  },
};

await runCase(cases, { script: 'browser_test.mjs', extra: 'outputDir' });
