// The picture of the page's player in docs/recording.md, taken in headless chromium as the
// browser tests take theirs: the built page served on 127.0.0.1 with the game of BACC kept in
// tests/fixtures/recordings/ beside it, opened with ?cast=, at the marker of its first "Another
// card" (the cards dealt, the stake typed); then made smaller without loss by zopflipng.
//   node tools/player_picture.mjs SITE_DIR [OUT]
// SITE_DIR is the built page (./zan web --out SITE_DIR); OUT is docs/recording/player.png unless
// given. Run it again when the player or the recording changes how the picture looks.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { check, runCase, waitFor } from '../web/tests/support.mjs';

const kSource = path.dirname(path.dirname(fileURLToPath(import.meta.url)));
const kRecording = path.join(kSource, 'tests', 'fixtures', 'recordings', 'bacc.cast');
const kMarker = 4;  // the fifth: after the four keys of the stake's line, the third card's question

const [siteDir, out = path.join(kSource, 'docs', 'recording', 'player.png')] =
  process.argv.slice(2);
if (!siteDir) {
  console.error('usage: node tools/player_picture.mjs SITE_DIR [OUT]');
  process.exit(2);
}

const cases = {
  async player({ page, copySite, serve }) {
    const dir = copySite();
    fs.copyFileSync(kRecording, path.join(dir, 'bacc.cast'));
    const { url } = await serve(dir);
    await page.setViewport({ width: 960, height: 600 });
    await page.goto(`${url}?cast=bacc.cast`);
    await waitFor('the player to open bacc.cast', () => page.evaluate(
      () => window.zanPlaying !== undefined && window.zanPlaying !== null &&
            window.zanPlaying.markers.length > 0));
    const label = await page.evaluate(
      (k) => window.zanPlaying.events[window.zanPlaying.markers[k]]?.data, kMarker);
    check(/^key\b/.test(label ?? ''),
          `marker ${kMarker + 1} of bacc.cast is "${label}", not a key's`);
    await page.select('#player-markers', String(kMarker));
    const row = await page.evaluate(async () => {
      const player = window.zanPlaying;
      await player.settled();
      const buffer = player.term.buffer.active;
      return buffer.getLine(buffer.viewportY + 22).translateToString(true).trim();
    });
    check(row === "'Another card, Yes or No?'", `the player shows "${row}" on row 23`);
    // A frame for the renderer to paint what was written.
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => resolve())));
    fs.mkdirSync(path.dirname(out), { recursive: true });
    await page.screenshot({ path: out });
    execFileSync('zopflipng', ['-y', '--lossy_transparent', out, out], { stdio: 'ignore' });
    console.log(`${out}: ${fs.statSync(out).size} bytes`);
  },
};

await runCase(cases, { script: 'tools/player_picture.mjs', argv: ['player', siteDir] });
