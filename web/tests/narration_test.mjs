// What the page's live region speaks, against the golden transcripts of the terminal's reader
// (tests/fixtures/narration/): each seeded game of those files played in the page with ?reader,
// through its menu as a person plays it, and every message the live region was given kept as it
// came. The file's waits must be messages of the page one for one, in a row: the same lines, in
// the same order, each question exactly as printed. What the terminal says after its last wait
// (the Banker's farewell) opens the page's next message, which goes on with the menu it returns
// to.
//
//   node narration_test.mjs CASE SITE_DIR
//
// Exit status 0 passed, 1 failed, 77 skipped (no built page, or no browser that starts here).
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { check, runCase, waitForMessage, waitForTitle } from './support.mjs';

const kFixtures = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', '..', 'tests',
                            'fixtures', 'narration');

const kTitleEnd = 'Share freely';
const kMenu = 'Credit 1000. Your choice? ';
const kStake = "'How much do you wish to bet?' ";
const kCard = "'Another card, Yes or No?'";
const kAgain = "'Do you want to play again, yes?'";
const kWhichKey = 'Which key to change? Please enter 1-10, or 0 to exit, then press Return.';
const kPage = 'Hit a key to continue...';
const kReview = 'Please type R to review this Introduction, or ESC to exit...';
// The KEYS.ZAN of keys_edit.txt: LOOK, INVENTORY, TAKE ALL, six empty texts and WAIT.
const kKeys = 'LOOK\r\nINVENTORY\r\nTAKE ALL\r\n\r\n\r\n\r\n\r\n\r\n\r\nWAIT\r\n';

// Each game as the page plays it: its address, the files loaded before it starts (dropped on the
// page at the menu), and its steps, each a key (or keys) typed once the live region's newest
// message ends with `after`, a message the page has not given before; a step without `after`
// follows the one before at once (a key that the program ignores says nothing).
const fromTitle = [{ after: kTitleEnd, keys: [' '] }];
// A game at the Banker's table from the title: the stake typed, the answers to the two
// questions, and the menu it returns to, with the credit it leaves.
const atTheTable = (address, credit, stake, card, again, left) => ({ address,
  steps: [...fromTitle, { after: `Credit ${credit}. Your choice? `, keys: ['b'] },
          { after: kStake, keys: [...stake, 'Enter'] }, { after: kCard, keys: [card] },
          { after: kAgain, keys: [again] }, { after: `Credit ${left}. Your choice? ` }] });
const kGames = {
  bacc_win: atTheTable('?seed=1', 1000, ['100'], 'n', 'n', 1100),
  bacc_loss: atTheTable('?seed=7', 1000, ['100'], 'n', 'n', 900),
  bacc_tie: atTheTable('?seed=36', 1000, ['100'], 'n', 'n', 900),
  // A stake typed with a slip and mended, a third card, the whole credit lost, and broke.
  bacc_broke: atTheTable('?seed=7&credit=100', 100, ['19', 'Backspace', '00'], 'y', 'y', 0),
  keys_edit: { address: '', files: { 'KEYS.ZAN': kKeys },
    steps: [...fromTitle, { after: kMenu, keys: ['k'] }, { after: kWhichKey, keys: ['3', 'Enter'] },
            { after: 'KEY 3 - ', keys: ['LOOK AROUND', 'Enter'] },
            { after: kWhichKey, keys: ['Enter'] }, { after: kMenu }] },
  title: { address: '', steps: [...fromTitle, { after: kMenu, keys: ['q'] }] },
  adieu_review: { address: '', files: { 'MARK.ZAN': '123456' },
    steps: [...fromTitle, { after: kMenu, keys: ['g'] }, { after: kPage, keys: [' '] },
            { after: kPage, keys: ['x'] }, { after: kPage, keys: ['Enter'] },
            { after: kReview, keys: ['x'] }, { keys: ['R'] }, { after: kPage, keys: [' '] },
            { after: kPage, keys: [' '] }, { after: kPage, keys: [' '] },
            { after: kReview, keys: ['Escape'] }, { after: kTitleEnd }] },
};
const kPressed = ['Enter', 'Backspace', 'Escape'];

// The file's waits, each its lines.
function transcriptOf(text) {
  check(text.endsWith('\n') && !text.includes('\r'), 'the transcript is not in lines ended by LF');
  return text.slice(0, -1).split('\n\n').map((block) => block.split('\n'));
}

const shown = (messages) => messages.map((lines) => lines.join('\n')).join('\n\n');

function playCase(name) {
  return async ({ page, url }) => {
    const game = kGames[name];
    const golden = transcriptOf(fs.readFileSync(path.join(kFixtures, `${name}.txt`), 'latin1'));
    // Every message given to the live region, its lines, from the page's start.
    await page.evaluateOnNewDocument(() => {
      window.zanSaid = [];
      document.addEventListener('DOMContentLoaded', () => {
        new MutationObserver((changes) => {
          for (const change of changes) {
            for (const message of change.addedNodes) {
              window.zanSaid.push([...message.children].map((line) => line.textContent));
            }
          }
        }).observe(document.getElementById('reader-live'), { childList: true });
      });
    });
    const query = game.address === '' ? '?reader&pace=0' : `${game.address}&reader&pace=0`;
    await page.goto(url + query);
    await waitForTitle(page);
    const said = () => page.evaluate(() => window.zanSaid);
    let heard = 0;
    let filesIn = false;
    for (const step of game.steps) {
      if (step.after !== undefined) {
        const what = `a new message ending with ${JSON.stringify(step.after)}`;
        await page.waitForFunction((from, end) => window.zanSaid.length > from &&
                                     window.zanSaid.at(-1).at(-1)?.endsWith(end),
                                   {}, heard, step.after).catch(async () => {
          throw new Error(`no ${what}; the live region said:\n${shown(await said())}`);
        });
        heard = (await said()).length;
      }
      if (step.after === kMenu && !filesIn) {
        filesIn = true;
        for (const [file, text] of Object.entries(game.files ?? {})) {
          const from = (await page.$eval('#messages', (element) => element.innerText)).length;
          await page.evaluate((fileName, bytes) => {
            const files = new DataTransfer();
            files.items.add(new File([bytes], fileName));
            document.getElementById('screen').dispatchEvent(
                new DragEvent('drop', { dataTransfer: files, bubbles: true, cancelable: true }));
          }, file, text);
          await waitForMessage(page, file === 'KEYS.ZAN' ? 'is loaded' : 'is now 123456', from);
        }
      }
      for (const key of step.keys ?? []) {
        if (kPressed.includes(key)) await page.keyboard.press(key);
        else await page.keyboard.type(key);
      }
    }

    // The file's waits as messages of the page in a row: all but its last whole, the last
    // opening its message (the page's next wait may say more after it).
    const messages = await said();
    const last = golden.length - 1;
    const same = (a, b) => a.length === b.length && a.every((line, n) => line === b[n]);
    const at = messages.findIndex((_message, first) => first + last < messages.length &&
      golden.every((block, n) => (n < last ? same(messages[first + n], block)
                                           : same(messages[first + n].slice(0, block.length), block))));
    check(at >= 0, `${name}.txt is not what the live region said.\nThe file:\n${shown(golden)}\n` +
                   `\nThe live region:\n${shown(messages)}`);
  };
}

const cases = Object.fromEntries(Object.keys(kGames).map((name) => [name, playCase(name)]));
await runCase(cases, { script: 'narration_test.mjs' });
