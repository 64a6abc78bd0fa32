// The page's player of recordings in chromium: a recording opened from the file picker, dropped
// on the screen or named by ?cast=, played, sought to its markers and stepped a key at a time,
// and the recordings it refuses or plays only in part. The player's screen is read from its own
// terminal's buffer (window.zanPlaying.term).
//
//   node player_test.mjs CASE SITE_DIR
//
// Exit status 0 passed, 1 failed, 77 skipped (no built page, or no browser that starts here).
import fs from 'node:fs';
import path from 'node:path';

import { check, messages, openPage, runCase, waitFor, waitForMessage, waitForScreen, waitForTitle }
  from './support.mjs';

const kFixture = path.join(path.dirname(new URL(import.meta.url).pathname), 'fixtures',
                           'short_game.cast');
const kPlayerFiles = ['zan_player.js', 'addon-serialize.js'];

// The player's 25 rows once every seek asked for has been written, trailing blanks cut.
async function playerRows(page) {
  return page.evaluate(async () => {
    const player = window.zanPlaying;
    await player.settled();
    const buffer = player.term.buffer.active;
    const rows = [];
    for (let y = 0; y < player.term.rows; ++y) {
      rows.push(buffer.getLine(buffer.viewportY + y).translateToString(true).trimEnd());
    }
    return rows;
  });
}

// A file named `name` holding `text` (or `size` zero bytes) dropped on the screen.
async function drop(page, name, { text = null, size = 0 } = {}) {
  await page.evaluate((fileName, content, bytes) => {
    const file = new File([content ?? new Uint8Array(bytes)], fileName);
    const data = new DataTransfer();
    data.items.add(file);
    document.getElementById('screen').dispatchEvent(
      new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
  }, name, text, size);
}

// Waits until the player has opened a recording other than `before` (the one open, or null).
async function opened(page, before = null) {
  await waitFor('the player to open the recording', () => page.evaluate(
    (had) => window.zanPlaying !== undefined && window.zanPlaying !== null &&
             window.zanPlaying.events.length !== had, before));
}

// The player at its end, played at 16 times the speed.
async function playToEnd(page) {
  await page.select('#player-speed', '16');
  await page.click('#player-play');
  await waitFor('the recording to play to its end', () => page.evaluate(
    () => !window.zanPlaying.playing && window.zanPlaying.position === window.zanPlaying.events.length));
}

async function markerIndex(page, label) {
  const labels = await page.evaluate(
    () => window.zanPlaying.markers.map((n) => window.zanPlaying.events[n].data));
  const k = labels.indexOf(label);
  check(k >= 0, `no marker "${label}" among ${labels.join(', ')}`);
  return k;
}

async function toMarker(page, label) {
  await page.select('#player-markers', String(await markerIndex(page, label)));
  return playerRows(page);
}

// A recording of `keys` key waits, each a marker, a key and a line of output in a colour that
// changes, far more events than one kept screen's worth.
function longRecording(keys) {
  const lines = [JSON.stringify({ version: 2, width: 80, height: 25, timestamp: 0,
                                  env: { TERM: 'xterm-256color' } })];
  let t = 0;
  lines.push(JSON.stringify([t, 'o', '\x1b[2J\x1b[H']));
  for (let k = 0; k < keys; ++k) {
    t += 0.5;
    lines.push(JSON.stringify([t, 'm', `wait ${k}`]));
    t += 0.25;
    lines.push(JSON.stringify([t, 'i', String(k % 10)]));
    t += 0.25;
    lines.push(JSON.stringify([t, 'o', `\x1b[${(k % 20) + 1};1H\x1b[3${k % 8}mline ${k} key ${k % 10}` +
                                       `\x1b[0m\x1b[K\x1b[22;1Hat ${k}\x1b[K`]));
  }
  return lines.join('\n') + '\n';
}

// The rows longRecording(keys) shows once its first `done` keys have had their output.
function expectedLongRows(done) {
  const rows = Array(25).fill('');
  for (let k = 0; k < done; ++k) {
    rows[k % 20] = `line ${k} key ${k % 10}`;
    rows[21] = `at ${k}`;
  }
  return rows;
}

function sameRows(shown, wanted, what) {
  check(JSON.stringify(shown) === JSON.stringify(wanted),
        `${what}: the player shows\n${shown.join('\n')}\ninstead of\n${wanted.join('\n')}`);
}

const cases = {
  // The file picker: nothing of the player is loaded until then; then play to the end, seek to
  // a marker, and step back and forward one key.
  async playsAndSeeks({ page, url }) {
    const asked = [];
    page.on('request', (request) => asked.push(new URL(request.url()).pathname.slice(1)));
    await page.goto(url);
    await waitForTitle(page);
    check(!asked.some((name) => kPlayerFiles.includes(name)),
          `the page loaded the player before a recording was opened: ${asked.join(', ')}`);
    const [chooser] = await Promise.all([page.waitForFileChooser(), page.click('#open-cast')]);
    await chooser.accept([kFixture]);
    await opened(page);
    await waitForMessage(page, 'short_game.cast: 18 events, 5 markers');
    check(kPlayerFiles.every((name) => asked.includes(name)), 'the player was not loaded');
    // Opened, it shows the start: the recording's first screen is not written yet.
    check((await playerRows(page)).every((row) => row === ''), 'the player does not start blank');
    // The game's own screen keeps its title; the recording's output is on the player's only.
    const gameRows = await page.evaluate(() => {
      const buffer = window.zanTerm.buffer.active;
      return Array.from({ length: 25 }, (_, y) => buffer.getLine(y).translateToString(true)).join('\n');
    });
    check(gameRows.includes('June 1991') && !gameRows.includes('Credit 1000. Your choice?'),
          `the game's screen changed:\n${gameRows}`);

    await playToEnd(page);
    let rows = await playerRows(page);
    check(rows[8] === 'Player wins. Credit 1010.' && rows[10] === "'Do you want to play again, yes?'",
          `the end of the recording is not shown:\n${rows.join('\n')}`);

    // Back to a marker: the stake's question, with nothing typed after it.
    rows = await toMarker(page, 'stake');
    check(rows[2] === "'How much do you wish to bet?'" && rows[4] === '' && rows[8] === '',
          `at the marker "stake" the player shows\n${rows.join('\n')}`);
    // At "another card" the stake 10 is in; one key back is just before the Enter, with 10
    // typed and not yet taken; another key back, before the 0; one forward, before the Enter.
    rows = await toMarker(page, 'another card');
    check(rows[4].startsWith('Stake 10 on the Player.') && rows[6] === "'Another card, Yes or No?'",
          `at the marker "another card" the player shows\n${rows.join('\n')}`);
    const steps = [['#player-back', "'How much do you wish to bet?' 10"],
                   ['#player-back', "'How much do you wish to bet?' 1"],
                   ['#player-forward', "'How much do you wish to bet?' 10"]];
    for (const [button, row3] of steps) {
      await page.click(button);
      rows = await playerRows(page);
      check(rows[2] === row3 && rows[4] === '', `after ${button} the player shows\n${rows.join('\n')}`);
    }
    // The colour survives a rebuild: the stake's green.
    await toMarker(page, 'play again');
    const green = await page.evaluate(() => {
      const buffer = window.zanPlaying.term.buffer.active;
      return buffer.getLine(4).getCell(0).getFgColor();
    });
    check(green === 2, `the stake's line is in colour ${green}, not green (2)`);
    // Close gives the game back.
    await page.click('#player-close');
    check(await page.$('#player-screen') === null && await page.$('#player-bar') === null,
          'the player is still there after Close');
  },

  // A recording of many kept screens: a seek far ahead and a rewind rebuild the same screen a
  // play from the start gives, with the colours, the cursor and the erased ends of lines.
  async rewindsFromKeptScreen({ page, url }) {
    await page.goto(url);
    await waitForTitle(page);
    const keys = 120;
    await drop(page, 'long.cast', { text: longRecording(keys) });
    await opened(page);
    const kept = await page.evaluate(() => window.zanPlaying.kept.length);
    check(kept > 4, `only ${kept} kept screens for ${keys * 3 + 1} events`);
    for (const k of [100, 37, 90, 2, 64, 119, 0]) {
      const rows = await toMarker(page, `wait ${k}`);
      sameRows(rows, expectedLongRows(k), `at the marker "wait ${k}"`);
      const colour = await page.evaluate((row) => {
        const buffer = window.zanPlaying.term.buffer.active;
        const cell = buffer.getLine(row).getCell(0);
        return cell.isFgDefault() ? -1 : cell.getFgColor();
      }, (k - 1 + 20) % 20);
      if (k > 0) check(colour === (k - 1) % 8, `line ${k - 1} is in colour ${colour}, not ${(k - 1) % 8}`);
    }
    // One key back from the marker of wait 64 stands before key 63, its output not yet there.
    await toMarker(page, 'wait 64');
    await page.click('#player-back');
    sameRows(await playerRows(page), expectedLongRows(63), 'one key back from "wait 64"');
  },

  // What the player refuses, each named by its line (or by its size, refused before it is read),
  // with the player left as it was.
  async refusedInputs({ page, url }) {
    await page.goto(url);
    await waitForTitle(page);
    const header = (version) => JSON.stringify({ version, width: 80, height: 25, timestamp: 0,
                                                 env: { TERM: 'xterm-256color' } });
    const refused = [
      ['text.cast', { text: 'KEYS.ZAN\r\nnot a recording\r\n' },
       'text.cast is not opened: line 1: not JSON'],
      ['newer.cast', { text: header(3) + '\n[0.5, "o", "x"]\n' },
       'newer.cast is not opened: line 1: asciicast version 3 is newer than this page plays (version 2)'],
      ['older.cast', { text: '{"version": 1, "width": 80, "height": 25, "stdout": []}\n' },
       'older.cast is not opened: line 1: asciicast version 1: this page plays version 2'],
      ['middle.cast', { text: header(2) + '\n[0.5, "o", "x"]\n[0.6, "o", \n[0.7, "o", "y"]\n' },
       'middle.cast is not opened: line 3: not JSON'],
      ['shape.cast', { text: header(2) + '\n{"t": 0.5}\n[0.6, "o", "y"]\n' },
       'shape.cast is not opened: line 2: not an event ([time, code, text])'],
      ['order.cast', { text: header(2) + '\n[0.5, "o", "x"]\n[0.25, "o", "y"]\n' },
       'order.cast is not opened: line 3: its time 0.25 comes before the line before\'s (0.5)'],
      ['huge.cast', { size: 64 * 1024 * 1024 + 1 },
       'huge.cast is not opened: 67108865 bytes, over the 64 MB a recording may have: not opened'],
    ];
    for (const [name, content, said] of refused) {
      const from = (await messages(page)).length;
      await drop(page, name, content);
      await waitForMessage(page, said, from);
    }
    check(await page.evaluate(() => window.zanPlaying === undefined),
          'a refused recording opened the player');
    check(await page.$('#player-bar') === null, 'a refused recording left a player bar');
  },

  // A file cut short in its last line plays to the last whole event, and then says where it ends.
  async cutShort({ page, url }) {
    await page.goto(url);
    await waitForTitle(page);
    const whole = fs.readFileSync(kFixture, 'utf8');
    const lines = whole.split('\n');
    // Cut in the middle of line 17 (the key N that would end the game).
    const cut = lines.slice(0, 16).join('\n') + '\n' + lines[16].slice(0, 8);
    await drop(page, 'cut.cast', { text: cut });
    await opened(page);
    await waitForMessage(page, 'cut.cast: 15 events, 4 markers');
    check(!(await messages(page)).includes('recording ends at line'), 'the end is said before it is played');
    await playToEnd(page);
    await waitForMessage(page, 'cut.cast: recording ends at line 17');
    const rows = await playerRows(page);
    check(rows[6] === "'Another card, Yes or No?'" && rows[8] === '',
          `the cut recording does not end at its last whole event:\n${rows.join('\n')}`);
  },

  // ?cast= opens a file of the same site; one of another site, one this site sends on to
  // another (which lets any site read it), or no address, is refused.
  async castAddress({ page, copySite, serve }) {
    const dir = copySite();
    fs.mkdirSync(path.join(dir, 'casts'));
    fs.copyFileSync(kFixture, path.join(dir, 'casts', 'game one.cast'));
    const elsewhere = await serve(path.dirname(kFixture), { answer: (request, response) => {
      response.setHeader('Access-Control-Allow-Origin', '*');
      return false;
    } });
    const { url } = await serve(dir, { answer: (request, response) => {
      if (request.url !== '/casts/away.cast') return false;
      response.writeHead(302, { Location: `${elsewhere.url}short_game.cast` });
      response.end();
      return true;
    } });
    await page.goto(`${url}?cast=casts/game%20one.cast`);
    await waitForTitle(page);
    await opened(page);
    await waitForMessage(page, 'game one.cast: 18 events, 5 markers');
    const rows = await toMarker(page, 'menu');
    check(rows[0] === 'Credit 1000. Your choice?', `?cast= plays\n${rows.join('\n')}`);
    for (const other of ['http://example.com/game.cast', '//example.com/game.cast',
                         'javascript:alert(1)', 'http://[::1']) {
      await page.goto(`${url}?cast=${encodeURIComponent(other)}`);
      await waitForTitle(page);
      await waitForMessage(page, `?cast=${other} is not opened: a recording must be a file of this site.`);
      check(await page.evaluate(() => window.zanPlaying === undefined), `?cast=${other} opened the player`);
    }
    await page.goto(`${url}?cast=casts/away.cast`);
    await waitForTitle(page);
    await waitForMessage(page, 'away.cast is not opened: the site sent it on to another site');
    check(await page.evaluate(() => window.zanPlaying === undefined), 'a recording sent on to another site opened');
  },

  // A site without the player (a partial upload) says so when a recording is opened, and the
  // game plays on.
  async playerMissing({ browser, failures, copySite, serve }) {
    const dir = copySite();
    fs.rmSync(path.join(dir, 'zan_player.js'));
    const { url } = await serve(dir);
    const page = await openPage(browser, failures, { tolerant: true });
    await page.goto(url + '?pace=0');
    await waitForTitle(page);
    await drop(page, 'short_game.cast', { text: fs.readFileSync(kFixture, 'utf8') });
    await waitForMessage(page, 'The recording is not opened: zan_player.js cannot be loaded.');
    await page.keyboard.press('Space');
    await waitForScreen(page, 'Your choice?');
  },

  // The player's files are the site's like any other: kept by the service worker, so that with
  // the server gone a recording still opens and plays.
  async offline({ page, copySite, serve }) {
    const dir = copySite();
    const { url, stop } = await serve(dir);
    await page.goto(url + '?pace=0');
    await waitForTitle(page);
    await waitFor('the service worker to serve the page', () => page.evaluate(
      () => navigator.serviceWorker.controller !== null));
    const stamped = fs.readFileSync(path.join(dir, 'sw.js'), 'utf8');
    for (const name of kPlayerFiles) {
      check(stamped.includes(`"${name}":"`), `${name} is not in the worker's stamped list`);
    }
    stop();
    await page.reload();
    await waitForTitle(page);
    await drop(page, 'short_game.cast', { text: fs.readFileSync(kFixture, 'utf8') });
    await opened(page);
    const rows = await toMarker(page, 'stake');
    check(rows[2] === "'How much do you wish to bet?'", `offline, the player shows\n${rows.join('\n')}`);
  },
};

await runCase(cases, { script: 'player_test.mjs' });
