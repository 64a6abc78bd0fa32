// The page's screen in a real browser (Debian's chromium, headless, through puppeteer-core):
// how it fits the window at each size and zoom, whether its blocks meet without seams (read
// from screenshots), the renderer it falls back to, the key strip of a touch screen, the
// focus notice, Option+digit on a Mac and what a screen reader is given.
//
//   node screen_test.mjs CASE SITE_DIR [OUTPUT_DIR]
//
// Exit status 0 passed, 1 failed, 77 skipped (no built page, no browser that starts here, or
// no WebGL where a case needs it). Screenshots go to OUTPUT_DIR.
import fs from 'node:fs';
import path from 'node:path';

import { Skip, check, closeBrowser, decodePng, freshPage, kAnotherCard, kPlayAgain, kStakePrompt,
  openPage, runCase, screenRows, screenText, setKey, toMenu, waitForScreen, waitForTitle } from './support.mjs';

// Two frames: whatever a resize set off has been laid out and painted.
async function settled(page) {
  await page.evaluate(() => new Promise((resolve) => {
    requestAnimationFrame(() => requestAnimationFrame(resolve));
  }));
}

// The geometry of the page in CSS pixels: the window, the stage, the screen's box and its
// canvas (xterm.js's screen element), and how far the document scrolls.
async function geometry(page) {
  return page.evaluate(() => {
    const box = (element) => {
      const r = element.getBoundingClientRect();
      return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width,
               height: r.height };
    };
    const root = document.documentElement;
    return {
      dpr: window.devicePixelRatio,
      width: window.innerWidth,
      height: window.innerHeight,
      scrollWidth: root.scrollWidth,
      scrollHeight: root.scrollHeight,
      stage: box(document.getElementById('stage')),
      screen: box(document.getElementById('screen')),
      canvas: box(document.querySelector('#screen .xterm-screen')),
      below: box(document.getElementById('below')),
    };
  });
}

async function renderer(page) {
  return page.$eval('#screen', (element) => element.dataset.renderer);
}

async function requireWebgl(page) {
  if ((await renderer(page)) !== 'webgl') throw new Skip('chromium has no WebGL here');
}

// The screen fits its stage: none of it outside the window, in the middle, as large as whole
// device pixels a cell allow, and the page does not scroll.
// The DOM renderer's cells are as wide as the font's letters, which are not whole device
// pixels: for it `wholeCells` is false.
function checkFit(g, what, wholeCells = true) {
  const near = (a, b, within) => Math.abs(a - b) <= within;
  check(g.scrollWidth <= g.width && g.scrollHeight <= g.height,
        `${what}: the page scrolls (${g.scrollWidth}x${g.scrollHeight} in ${g.width}x${g.height})`);
  check(g.screen.left >= 0 && g.screen.top >= 0 && g.screen.right <= g.width &&
        g.screen.bottom <= g.stage.bottom,
        `${what}: the screen ${JSON.stringify(g.screen)} is not wholly on the stage ` +
        `${JSON.stringify(g.stage)}`);
  check(g.below.bottom <= g.height + 0.5, `${what}: the notes end below the window`);
  check(g.stage.height >= 0.6 * g.height, `${what}: the notes take ${g.height - g.stage.height} px`);
  // In the middle to within the grid the screen is placed on (4 CSS pixels at a scale of 1.25,
  // where layout's 1/64 pixels meet whole device pixels).
  const pixel = 1 / g.dpr;
  const middle = 4 + 2 * pixel;
  check(near(g.screen.left - g.stage.left, g.stage.right - g.screen.right, middle) &&
        near(g.screen.top - g.stage.top, g.stage.bottom - g.screen.bottom, middle),
        `${what}: the screen ${JSON.stringify(g.screen)} is not in the middle of ` +
        `${JSON.stringify(g.stage)}`);
  const cellWidth = (g.canvas.width * g.dpr) / 80;
  const cellHeight = (g.canvas.height * g.dpr) / 25;
  check(!wholeCells || (near(cellWidth, Math.round(cellWidth), 0.01) &&
                        near(cellHeight, Math.round(cellHeight), 0.01)),
        `${what}: a cell is ${cellWidth}x${cellHeight} device pixels`);
  // Layout places boxes in steps of 1/64 CSS pixel, which cannot hit a third of one exactly.
  const step = g.dpr / 64 + 1e-6;
  check(near(g.canvas.left * g.dpr, Math.round(g.canvas.left * g.dpr), step) &&
        near(g.canvas.top * g.dpr, Math.round(g.canvas.top * g.dpr), step),
        `${what}: the screen starts between device pixels at ${g.canvas.left},${g.canvas.top}`);
  // A cell two device pixels wider, or one CSS pixel and one device pixel taller, would not
  // fit (the screen's border aside): a font's line box grows by whole CSS pixels, so the
  // cell's height steps by as many device pixels as make one.
  const room = 10;
  check(g.canvas.width + 160 * pixel > g.stage.width - room ||
        g.canvas.height + 25 * (1 + pixel) > g.stage.height - room,
        `${what}: the screen (${g.canvas.width}x${g.canvas.height}) could be larger on the ` +
        `stage (${g.stage.width}x${g.stage.height})`);
}

// The title's panel, rows 6-10 and columns 18-64: each of its blank and full-block cells in a
// screenshot is wholly of its colour, so no line shows between rows or columns.
async function checkPanelPixels(page, what, outputDir) {
  await waitForTitle(page);
  await settled(page);
  const g = await geometry(page);
  checkFit(g, what);
  const shot = Buffer.from(await page.screenshot({ captureBeyondViewport: false }));
  if (outputDir) fs.writeFileSync(path.join(outputDir, `title-${what}.png`), shot);
  const image = decodePng(shot);
  check(image.width === Math.round(g.width * g.dpr), `${what}: a screenshot ${image.width} wide`);
  const cellWidth = Math.round((g.canvas.width * g.dpr) / 80);
  const cellHeight = Math.round((g.canvas.height * g.dpr) / 25);
  const left = Math.round(g.canvas.left * g.dpr);
  const top = Math.round(g.canvas.top * g.dpr);
  const rows = await screenRows(page);
  const expected = { ' ': [0xaa, 0xaa, 0xaa], '█': [0, 0, 0] };
  const wrong = [];
  for (let row = 6; row <= 10; ++row) {
    for (let col = 18; col <= 64; ++col) {
      const colour = expected[rows[row - 1][col - 1] ?? ' '];
      if (colour === undefined) continue;
      for (let y = top + (row - 1) * cellHeight; y < top + row * cellHeight; ++y) {
        for (let x = left + (col - 1) * cellWidth; x < left + col * cellWidth; ++x) {
          const pixel = image.rgba(x, y);
          if (colour.some((c, i) => Math.abs(c - pixel[i]) > 4)) {
            wrong.push(`${row},${col} (${x - left - (col - 1) * cellWidth},` +
                       `${y - top - (row - 1) * cellHeight}): ${pixel.slice(0, 3)}`);
          }
        }
      }
    }
  }
  check(wrong.length === 0, `${what}: ${wrong.length} pixels of the panel are off their ` +
        `cell's colour (cells ${cellWidth}x${cellHeight}), e.g. ${wrong.slice(0, 6).join('; ')}`);
}

// The page's colours (its xterm.js theme), by palette number; -1 is the default.
const kPalette = ['#000000', '#aa0000', '#00aa00', '#aa5500', '#0000aa', '#aa00aa', '#00aaaa',
  '#aaaaaa', '#555555', '#ff5555', '#55ff55', '#ffff55', '#5555ff', '#ff55ff', '#55ffff', '#ffffff']
  .map((hex) => [1, 3, 5].map((at) => parseInt(hex.slice(at, at + 2), 16)));
const kDefaultFg = kPalette[7];
const kDefaultBg = kPalette[0];

// Every cell of the screen: its glyph and its foreground and background as [r, g, b].
async function cellColours(page) {
  const cells = await page.evaluate(() => {
    const buffer = window.zanTerm.buffer.active;
    const rows = [];
    for (let y = 0; y < window.zanTerm.rows; ++y) {
      const line = buffer.getLine(buffer.viewportY + y);
      const row = [];
      for (let x = 0; x < window.zanTerm.cols; ++x) {
        const c = line.getCell(x);
        row.push({ text: c.getChars(), fg: c.isFgDefault() ? -1 : c.getFgColor(),
                   bg: c.isBgDefault() ? -1 : c.getBgColor(), inverse: c.isInverse() !== 0,
                   bold: c.isBold() !== 0 });
      }
      rows.push(row);
    }
    return rows;
  });
  return cells.map((row) => row.map((c) => {
    let fg = c.fg < 0 ? kDefaultFg : kPalette[c.fg < 8 && c.bold ? c.fg + 8 : c.fg];
    let bg = c.bg < 0 ? kDefaultBg : kPalette[c.bg];
    if (c.inverse) [fg, bg] = [bg, fg];
    return { text: c.text, fg, bg };
  }));
}

// A screenshot of the screen as { pixel(row, col, x, y), cellWidth, cellHeight }: the pixel at
// x, y of the cell at row, col (all from 0).
async function screenPixels(page, what, outputDir) {
  await settled(page);
  const g = await geometry(page);
  const shot = Buffer.from(await page.screenshot({ captureBeyondViewport: false }));
  if (outputDir) fs.writeFileSync(path.join(outputDir, `${what}.png`), shot);
  const image = decodePng(shot);
  const cellWidth = Math.round((g.canvas.width * g.dpr) / 80);
  const cellHeight = Math.round((g.canvas.height * g.dpr) / 25);
  const left = Math.round(g.canvas.left * g.dpr);
  const top = Math.round(g.canvas.top * g.dpr);
  return {
    cellWidth, cellHeight,
    pixel: (row, col, x, y) => image.rgba(left + col * cellWidth + x, top + row * cellHeight + y)
      .slice(0, 3),
  };
}

const near = (a, b) => a.every((c, i) => Math.abs(c - b[i]) <= 4);

// The half blocks of the title's panel and the shades of adieu's field, at 1920x1080, 1366x768
// and 600x400: each ▀ and ▄ cell holds only its two colours, split at its middle row; each ░
// and ▓ cell holds only its two colours, and its pattern goes on across the edge into the next
// cell to the right and the one below as it does within the cell (its period found in the
// first cell).
async function checkBlockPixels(page, what, outputDir) {
  const wrong = [];
  const note = (text) => { if (wrong.length < 12) wrong.push(text); };
  // The title.
  let cells = await cellColours(page);
  let shot = await screenPixels(page, `blocks-title-${what}`, outputDir);
  const counted = { '▀': 0, '▄': 0, '░': 0, '▓': 0 };
  const half = shot.cellHeight / 2;
  for (let row = 0; row < 25; ++row) {
    for (let col = 0; col < 80; ++col) {
      const c = cells[row][col];
      if (c.text !== '▀' && c.text !== '▄') continue;
      ++counted[c.text];
      for (let y = 0; y < shot.cellHeight; ++y) {
        const wanted = (y < half) === (c.text === '▀') ? c.fg : c.bg;
        for (let x = 0; x < shot.cellWidth; ++x) {
          const p = shot.pixel(row, col, x, y);
          if (!near(p, wanted)) note(`${c.text} at ${row + 1},${col + 1} (${x},${y}): ${p}`);
        }
      }
    }
  }
  // adieu's field of shades.
  await page.keyboard.press('Space');
  await waitForScreen(page, 'Your choice?');
  await page.keyboard.press('g');
  await waitForScreen(page, 'Hit a key to continue...');
  cells = await cellColours(page);
  shot = await screenPixels(page, `blocks-shades-${what}`, outputDir);
  const lit = (p, c) => (near(p, c.fg) ? 1 : near(p, c.bg) ? 0 : null);
  for (const shade of ['░', '▓']) {
    let period = null;
    for (let row = 0; row < 25; ++row) {
      for (let col = 0; col < 80; ++col) {
        const c = cells[row][col];
        if (c.text !== shade) continue;
        ++counted[shade];
        const at = (x, y) => lit(shot.pixel(row, col, x, y), c);
        for (let y = 0; y < shot.cellHeight; ++y) {
          for (let x = 0; x < shot.cellWidth; ++x) {
            if (at(x, y) === null) note(`${shade} at ${row + 1},${col + 1} (${x},${y}) is of neither colour`);
          }
        }
        // The smallest period, each way, that the cell's own pattern keeps.
        if (period === null) {
          const keeps = (dx, dy) => {
            for (let y = 0; y + dy < shot.cellHeight; ++y) {
              for (let x = 0; x + dx < shot.cellWidth; ++x) if (at(x, y) !== at(x + dx, y + dy)) return false;
            }
            return true;
          };
          period = { x: [1, 2, 3, 4, 5, 6, 7, 8].find((dx) => keeps(dx, 0)),
                     y: [1, 2, 3, 4, 5, 6, 7, 8].find((dy) => keeps(0, dy)) };
          if (period.x === undefined || period.y === undefined) {
            note(`${shade}: no pattern of 8 pixels or fewer in the cell at ${row + 1},${col + 1}`);
            period = { x: 1, y: 1 };
          }
        }
        const right = cells[row][col + 1];
        if (right !== undefined && right.text === shade) {
          for (let y = 0; y < shot.cellHeight; ++y) {
            for (let x = shot.cellWidth - period.x; x < shot.cellWidth; ++x) {
              const across = lit(shot.pixel(row, col + 1, x + period.x - shot.cellWidth, y), right);
              if (across !== at(x, y)) note(`${shade}: the pattern breaks between ${row + 1},${col + 1} and the cell to its right (${x},${y})`);
            }
          }
        }
        const below = cells[row + 1]?.[col];
        if (below !== undefined && below.text === shade) {
          for (let y = shot.cellHeight - period.y; y < shot.cellHeight; ++y) {
            for (let x = 0; x < shot.cellWidth; ++x) {
              const across = lit(shot.pixel(row + 1, col, x, y + period.y - shot.cellHeight), below);
              if (across !== at(x, y)) note(`${shade}: the pattern breaks between ${row + 1},${col + 1} and the cell below (${x},${y})`);
            }
          }
        }
      }
    }
  }
  for (const [glyph, count] of Object.entries(counted)) {
    check(count > 0, `${what}: no ${glyph} on the screen to check`);
  }
  check(wrong.length === 0, `${what} (cells ${shot.cellWidth}x${shot.cellHeight}): ` +
        wrong.join('; '));
}

// The row of the stake prompt, as the program echoes what is typed after it.
async function stakeLine(page) {
  return (await screenRows(page)).find((row) => row.startsWith(kStakePrompt)) ?? '';
}

async function waitForStake(page, line) {
  await page.waitForFunction((prompt, text) => {
    const buffer = window.zanTerm.buffer.active;
    for (let y = 0; y < window.zanTerm.rows; ++y) {
      const row = buffer.getLine(y).translateToString(true);
      if (row.startsWith(prompt)) return row.trimEnd() === text;
    }
    return false;
  }, {}, kStakePrompt, line).catch(async () => {
    throw new Error(`the stake line is "${await stakeLine(page)}", not "${line}"`);
  });
}

// What the browser's accessibility tree says, every name in it in order.
function names(node, into = []) {
  if (node.name) into.push(node.name);
  for (const child of node.children ?? []) names(child, into);
  return into;
}

const kPhone = {
  viewport: { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true },
  userAgent: 'Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) ' +
             'Chrome/120.0 Mobile Safari/537.36',
};

const cases = {
  // From 1920x1080 down to 600x400 and at 125 % zoom (device scale 1.25, the window 1/1.25 as
  // wide), each reached by resizing the one page.
  fitsWindow: {
    async run({ page, url, outputDir }) {
      await page.setViewport({ width: 1280, height: 800 });
      await page.goto(url + '?pace=0');
      await waitForTitle(page);
      const sizes = [
        [1280, 800, 1], [1920, 1080, 1], [800, 600, 1], [600, 400, 1], [1024, 640, 1.25],
        [1280, 800, 1],
      ];
      for (const [width, height, deviceScaleFactor] of sizes) {
        await page.setViewport({ width, height, deviceScaleFactor });
        await settled(page);
        const what = `${width}x${height} at ${deviceScaleFactor}`;
        checkFit(await geometry(page), what);
        if (outputDir) {
          await page.screenshot({ path: path.join(outputDir, `window-${width}x${height}@${deviceScaleFactor}.png`) });
        }
      }
      check((await screenText(page)).includes('June 1991'), 'the title went away on a resize');
    },
  },

  // Short windows keep their height for the screen: under 500 CSS pixels the notes fold behind
  // a "?" button and open over the stage without changing the screen; at 600x400 the screen
  // takes at least 80 % of the window's width or height; on a phone on its side (844x390) the
  // key strip stands beside the screen, which is at least 300 px tall, and at least 160 px with
  // the system keyboard up (844x210).
  shortWindows: {
    async run({ page, url, outputDir, browser, failures }) {
      const notesShown = () => page.evaluate(() => {
        const help = document.getElementById('help');
        const toggle = document.getElementById('notes-toggle');
        const r = help.getBoundingClientRect();
        return { help: r.width > 0 && r.height > 0, toggle: toggle.getBoundingClientRect().width > 0 };
      });
      const shot = async (p, name) => {
        if (outputDir) await p.screenshot({ path: path.join(outputDir, `${name}.png`) });
      };
      await page.setViewport({ width: 600, height: 400 });
      await page.goto(url + '?pace=0');
      await waitForTitle(page);
      await settled(page);
      let g = await geometry(page);
      checkFit(g, '600x400');
      check(g.canvas.width >= 0.8 * g.width || g.canvas.height >= 0.8 * g.height,
            `at 600x400 the screen is ${g.canvas.width}x${g.canvas.height}`);
      let shown = await notesShown();
      check(shown.toggle && !shown.help, `at 600x400 the notes are ${JSON.stringify(shown)}`);
      await shot(page, 'window-600x400');
      await page.click('#notes-toggle');
      await settled(page);
      shown = await notesShown();
      const opened = await geometry(page);
      check(shown.help, 'the "?" button does not open the notes');
      check(JSON.stringify(opened.canvas) === JSON.stringify(g.canvas),
            `opening the notes moved the screen: ${JSON.stringify(opened.canvas)}`);
      check(await page.evaluate(() => {
        const r = document.getElementById('notes').getBoundingClientRect();
        return r.bottom <= window.innerHeight + 0.5 && r.right <= window.innerWidth + 0.5;
      }), 'the open notes reach out of the window');
      await shot(page, 'window-600x400-notes');
      await page.click('#notes-toggle');
      await settled(page);
      check(!(await notesShown()).help, 'the "?" button does not fold the notes again');
      check(await page.evaluate(() => document.activeElement === window.zanTerm.textarea),
            'folding the notes leaves the screen without the focus');
      await page.setViewport({ width: 1280, height: 800 });
      await settled(page);
      shown = await notesShown();
      check(shown.help && !shown.toggle, `at 1280x800 the notes are ${JSON.stringify(shown)}`);

      const phone = await openPage(browser, failures);
      await phone.emulate({ ...kPhone, viewport: { ...kPhone.viewport, width: 844, height: 390,
                                                   isLandscape: true } });
      await phone.goto(url + '?pace=0');
      await waitForTitle(phone);
      for (const [height, tallest, name] of [[390, 300, 'phone-landscape'],
                                             [210, 160, 'phone-landscape-keyboard']]) {
        await phone.setViewport({ ...kPhone.viewport, width: 844, height, isLandscape: true });
        await settled(phone);
        const what = `844x${height}`;
        g = await geometry(phone);
        checkFit(g, what);
        check(g.scrollWidth <= g.width, `${what}: the page is ${g.scrollWidth} wide`);
        check(g.canvas.height >= tallest, `${what}: the screen is ${g.canvas.height} px tall`);
        const strip = await phone.$eval('#keystrip', (element) => {
          const r = element.getBoundingClientRect();
          return { left: r.left, top: r.top, bottom: r.bottom };
        });
        check(strip.left >= g.screen.right && strip.top < g.screen.bottom,
              `${what}: the key strip ${JSON.stringify(strip)} is not beside the screen ` +
              `${JSON.stringify(g.screen)}`);
        await shot(phone, `${name}-844x${height}`);
      }
    },
  },

  // The title's panel at device scales 1 to 3 (125 % and 150 % zoom among them). Each scale is
  // the browser's own (a high-density screen), not emulated: chromium's emulated fractional
  // scales composite a canvas a fraction of a pixel off, which no page can mend.
  blocksWithoutSeams: {
    async run({ url, outputDir, failures, startBrowser }) {
      for (const scale of [1, 1.25, 1.5, 2, 3]) {
        const browser = await startBrowser([`--force-device-scale-factor=${scale}`,
                                            '--window-size=1000,700'], { defaultViewport: null });
        if (browser === null) throw new Error(`chromium does not start at a scale of ${scale}`);
        try {
          const page = await openPage(browser, failures);
          await page.goto(url + '?pace=0');
          await waitForTitle(page);
          await requireWebgl(page);
          check((await page.evaluate(() => window.devicePixelRatio)) === scale,
                `the device pixel ratio is not ${scale}`);
          await checkPanelPixels(page, `scale-${scale}`, outputDir);
        } finally {
          await closeBrowser(browser);
        }
      }
    },
  },

  // The half blocks and shades at common desktop sizes, each in a page of its own.
  halfBlocksAndShades: {
    async run({ browser, url, outputDir, failures }) {
      for (const [width, height] of [[1920, 1080], [1366, 768], [600, 400]]) {
        const page = await openPage(await browser.createBrowserContext(), failures);
        await page.setViewport({ width, height });
        await page.goto(url + '?pace=0');
        await waitForTitle(page);
        await requireWebgl(page);
        await settled(page);
        checkFit(await geometry(page), `${width}x${height}`);
        await checkBlockPixels(page, `${width}x${height}`, outputDir);
        await page.close();
      }
    },
  },

  // Without WebGL the DOM renderer draws the screen, and the game plays.
  withoutWebgl: {
    args: ['--disable-webgl'],
    async run({ page, url }) {
      await page.goto(url + '?pace=0');
      await waitForTitle(page);
      check((await renderer(page)) === 'dom', `renderer ${await renderer(page)}`);
      await toMenu(page);
      const drawn = await page.$eval('#screen .xterm-rows', (rows) => rows.textContent);
      check(drawn.includes('Your choice?'), `the DOM rows do not show the menu: ${drawn}`);
      checkFit(await geometry(page), 'the DOM renderer', false);
    },
  },

  // The WebGL context lost: the DOM renderer takes over in the event's own task, with the
  // title drawn in its rows (read by a listener of the same event, which runs after the page's,
  // so that no frame can have come between), and the game plays on.
  webglLost: {
    async run({ page, url }) {
      await page.goto(url + '?pace=0');
      await waitForTitle(page);
      await requireWebgl(page);
      const atTheEvent = await page.evaluate(() => new Promise((resolve) => {
        const canvas = document.querySelector('#screen .xterm-screen canvas:not(.xterm-link-layer)');
        canvas.addEventListener('webglcontextlost', () => resolve({
          renderer: document.getElementById('screen').dataset.renderer,
          rows: document.querySelector('#screen .xterm-rows')?.textContent ?? null,
        }), { once: true });
        canvas.getContext('webgl2').getExtension('WEBGL_lose_context').loseContext();
      }));
      check(atTheEvent.renderer === 'dom', `at the event the renderer is ${atTheEvent.renderer}`);
      check(atTheEvent.rows !== null && atTheEvent.rows.includes('June 1991'),
            `at the event the DOM rows hold ${JSON.stringify(atTheEvent.rows)}`);
      await page.waitForSelector('#screen[data-renderer="dom"]');
      await page.keyboard.press('Space');
      await waitForScreen(page, 'Credit 1000. Your choice?');
      await page.waitForFunction(() => document.querySelector('#screen .xterm-rows')?.textContent
        .includes('Your choice?'));
      checkFit(await geometry(page), 'after the context was lost', false);
    },
  },

  // On a phone: the key strip under the screen, a game with the stake typed on the system
  // keyboard, F3 changed and tapped, and adieu left with Esc tapped.
  phone: {
    async run({ page, url, outputDir }) {
      await page.emulate(kPhone);
      await page.goto(url + '?pace=0&seed=1&credit=500');
      await waitForTitle(page);
      const session = await page.createCDPSession();
      const type = (text) => session.send('Input.insertText', { text });
      const tap = (key) => page.tap(`#keystrip button[data-key="${key}"]`);
      const labels = () => page.$$eval('#keystrip button', (buttons) => buttons.map((b) => b.textContent));
      const noSideScroll = async (what) => {
        const g = await geometry(page);
        check(g.scrollWidth <= g.width, `${what}: the page is ${g.scrollWidth} wide in ${g.width}`);
        check(g.below.top >= g.screen.bottom, `${what}: the key strip covers the screen`);
        checkFit(g, what);
      };
      const shown = await labels();
      for (const label of ['Esc', 'F1 LOOK', 'F3', 'F10', 'Y', 'N', 'Enter', 'Backspace']) {
        check(shown.some((text) => text === label || text.startsWith(`${label} `)),
              `no ${label} on the strip: ${shown}`);
      }
      check(await page.evaluate(() => document.querySelector('meta[name=viewport]') !== null &&
                                      window.innerWidth === 390), 'the page is not laid out 390 wide');
      await noSideScroll('the title');
      await page.tap('#stage');
      check(await page.evaluate(() => document.activeElement === window.zanTerm.textarea),
            'a tap on the screen leaves the terminal without the focus');

      await type(' ');
      await waitForScreen(page, 'Credit 500. Your choice?');
      await type('k');
      await waitForScreen(page, 'Which key to change?');
      await type('3');
      await tap('Enter');
      await waitForScreen(page, 'KEY 3 -');
      await type('BY PHONE');
      await tap('Enter');
      await waitForScreen(page, /F3 {2}BY PHONE/);
      await type('0');
      await tap('Enter');
      await waitForScreen(page, 'Credit 500. Your choice?');
      await page.waitForFunction(() => document.querySelector('#keystrip button[data-key="F3"]')
        .textContent === 'F3 BY PHONE');

      await type('b');
      await waitForScreen(page, kStakePrompt);
      await tap('F3');
      await waitForScreen(page, `${kStakePrompt} BY PHONE`);
      for (let i = 0; i < 'BY PHONE'.length; ++i) await tap('Backspace');
      await waitForStake(page, kStakePrompt);
      await type('100');
      await tap('Enter');
      await waitForScreen(page, kAnotherCard);
      await tap('N');
      await waitForScreen(page, kPlayAgain);
      if (outputDir) await page.screenshot({ path: path.join(outputDir, 'phone-card-table.png') });
      await noSideScroll('the card table');
      await tap('N');
      await waitForScreen(page, /Credit [46]00\. Your choice\?/);

      await type('g');
      await waitForScreen(page, 'Hit a key to continue...');
      await tap('N');
      await waitForScreen(page, 'ZAN, you are now a MAGUS.');
      await tap('N');
      await waitForScreen(page, 'You may like to run a MAGUS program');
      await tap('N');
      await waitForScreen(page, 'The Academy of Quillmere, and the art of a MAGUS');
      await noSideScroll('adieu');
      await tap('Esc');
      await waitForScreen(page, 'June 1991');
      await noSideScroll('the title again');
    },
  },

  // The key strip shows the texts the keys type in this tab. Another tab's save and a Load at
  // the stake prompt change KEYS.ZAN, not the keys: each changed key's label says what it types
  // and what it will type from the next title, and every button types the text it shows first;
  // after the title each types the file's text.
  stripShowsKeysInForce: {
    async run({ page, url, browser, failures }) {
      await page.emulate(kPhone);
      await page.goto(url + '?pace=0&seed=1');
      await waitForTitle(page);
      const label = (n) => page.$eval(`#keystrip button[data-key="F${n}"]`, (b) => b.textContent);
      const waitForLabel = (n, text) => page.waitForFunction((key, wanted) =>
        document.querySelector(`#keystrip button[data-key="${key}"]`).textContent === wanted,
      {}, `F${n}`, text).catch(async () => {
        throw new Error(`F${n} is labelled "${await label(n)}", not "${text}"`);
      });
      // Each of F1-F10 tapped at the stake prompt types the text its label shows first, which is
      // taken back with Backspace.
      const eachTypesWhatItShows = async (what) => {
        for (let n = 1; n <= 10; ++n) {
          const shown = await label(n);
          const match = new RegExp(`^F${n}(?: (.*?))?(?: → .* at the next title)?$`).exec(shown);
          check(match !== null, `${what}: F${n} is labelled "${shown}"`);
          const text = match[1] ?? '';
          await page.tap(`#keystrip button[data-key="F${n}"]`);
          await waitForStake(page, `${kStakePrompt} ${text}`.trimEnd()).catch((error) => {
            throw new Error(`${what}: F${n} labelled "${shown}": ${error.message}`);
          });
          for (let i = 0; i < text.length; ++i) await page.keyboard.press('Backspace');
          await waitForStake(page, kStakePrompt);
        }
      };
      await waitForLabel(1, 'F1 LOOK');
      await page.keyboard.press('Space');
      await waitForScreen(page, 'Your choice?');

      const other = await openPage(browser, failures);
      await other.goto(url + '?pace=0');
      await toMenu(other);
      await setKey(other, 1, 'AAA');
      await page.bringToFront();
      await waitForLabel(1, 'F1 LOOK → AAA at the next title');
      check(await label(2) === 'F2 INVENTORY', `F2 is labelled "${await label(2)}" after F1 changed`);
      await page.keyboard.press('b');
      await waitForScreen(page, kStakePrompt);
      await eachTypesWhatItShows("after another tab's save");

      const lines = ['LOADED ONE', 'LOADED TWO', ...Array(8).fill('')];
      await page.evaluate((text) => {
        const files = new DataTransfer();
        files.items.add(new File([text], 'KEYS.ZAN'));
        document.getElementById('screen').dispatchEvent(
            new DragEvent('drop', { dataTransfer: files, bubbles: true, cancelable: true }));
      }, lines.map((line) => line + '\r\n').join(''));
      await waitForLabel(2, 'F2 INVENTORY → LOADED TWO at the next title');
      await waitForLabel(1, 'F1 LOOK → LOADED ONE at the next title');
      await eachTypesWhatItShows('after a Load at the stake prompt');

      await page.keyboard.type('100');
      await page.keyboard.press('Enter');
      await waitForScreen(page, kAnotherCard);
      await page.keyboard.press('n');
      await waitForScreen(page, kPlayAgain);
      await page.keyboard.press('n');
      await waitForScreen(page, /Credit \d+\. Your choice\?/);
      await page.keyboard.press('t');
      await waitForTitle(page);
      await waitForLabel(1, 'F1 LOADED ONE');
      await waitForLabel(3, 'F3');
      await page.keyboard.press('Space');
      await waitForScreen(page, /Credit \d+\. Your choice\?/);
      await page.keyboard.press('b');
      await waitForScreen(page, kStakePrompt);
      await eachTypesWhatItShows('after the next title');
    },
  },

  // A desktop has no key strip.
  noStripWithoutTouch: {
    async run({ page, url }) {
      await page.goto(url + '?pace=0');
      await waitForTitle(page);
      check(await page.$eval('#keystrip', (strip) => strip.hidden), 'a key strip without touch');
    },
  },

  // Keys pressed before the title is painted are dropped: the title stays.
  earlyKeysDropped: {
    async run({ page, url }) {
      await page.evaluateOnNewDocument(() => {
        let term;
        Object.defineProperty(window, 'zanTerm', {
          configurable: true,
          get: () => term,
          set: (value) => {
            term = value;
            term.input(' ');
            document.addEventListener('DOMContentLoaded', () => term.input('b'));
          },
        });
      });
      await page.goto(url + '?pace=0');
      await waitForTitle(page);
      const shown = await screenText(page);
      check(!shown.includes('Your choice?'), `an early key dismissed the title:\n${shown}`);
      await page.keyboard.press('Space');
      await waitForScreen(page, 'Credit 1000. Your choice?');
    },
  },

  // Without the focus a notice lies over the screen; a click gives the focus back, and so
  // does a key pressed on the page, which goes to the game.
  focusNotice: {
    async run({ page, url }) {
      await page.goto(url + '?pace=0');
      await toMenu(page);
      const blur = async () => {
        await page.evaluate(() => window.zanTerm.blur());
        const atCentre = await page.evaluate(() => {
          const r = document.getElementById('screen').getBoundingClientRect();
          const element = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
          return element.id === 'focus-notice' ? element.textContent : null;
        });
        check(atCentre === 'click or tap to play', `over the blurred screen: ${atCentre}`);
      };
      const focused = () => page.evaluate(() => document.activeElement === window.zanTerm.textarea &&
                                                document.getElementById('focus-notice').hidden);
      await blur();
      await page.click('#focus-notice');
      check(await focused(), 'a click on the notice leaves the terminal without the focus');

      await blur();
      await page.keyboard.press('b');
      await waitForScreen(page, kStakePrompt);
      check(await focused(), 'after a key on the page the terminal has no focus');
      const keys = [
        [['F1'], `${kStakePrompt} LOOK`],
        [['Backspace'], `${kStakePrompt} LOO`],
        [['Shift', 'K'], `${kStakePrompt} LOOK`],
        [['5'], `${kStakePrompt} LOOK5`],
      ];
      for (const [pressed, line] of keys) {
        await blur();
        for (const key of pressed.slice(0, -1)) await page.keyboard.down(key);
        await page.keyboard.press(pressed.at(-1));
        for (const key of pressed.slice(0, -1)) await page.keyboard.up(key);
        await page.waitForFunction(() => document.getElementById('focus-notice').hidden);
        await waitForStake(page, line);
        check(await focused(), `after ${pressed.join('+')} on the page the terminal has no focus`);
      }
    },
  },

  // On a Mac Option+digit gives a character of the layout: a US Mac's ¡ ... º type the keys'
  // texts, a German Mac's [ is typed as it is.
  macOptionDigits: {
    async run({ page, url }) {
      await page.evaluateOnNewDocument(() => {
        Object.defineProperty(Navigator.prototype, 'platform', { get: () => 'MacIntel' });
        Object.defineProperty(Navigator.prototype, 'userAgentData', {
          get: () => ({ platform: 'macOS', mobile: false, brands: [] }),
        });
      });
      await page.goto(url + '?pace=0');
      check((await page.$eval('#help', (help) => help.textContent)).includes('Option+1'),
            'the help line does not name Option');
      await toMenu(page);
      await page.keyboard.press('b');
      await waitForScreen(page, kStakePrompt);
      const session = await page.createCDPSession();
      const option = async (key, code) => {
        const common = { modifiers: 1, key, code, windowsVirtualKeyCode: 48 + Number(code.at(-1)) };
        await session.send('Input.dispatchKeyEvent', { type: 'keyDown', text: key, ...common });
        await session.send('Input.dispatchKeyEvent', { type: 'keyUp', ...common });
      };
      const typedSoFar = [
        ['¡', 'Digit1', 'LOOK'],
        ['º', 'Digit0', 'LOOKWEST'],
        ['[', 'Digit5', 'LOOKWEST['],
        ['™', 'Digit2', 'LOOKWEST[INVENTORY'],
      ];
      for (const [key, code, line] of typedSoFar) {
        await option(key, code);
        await waitForStake(page, `${kStakePrompt} ${line}`);
      }
    },
  },

  // With ?reader=1 a seeded deal reaches the accessibility tree: every card on the table said in
  // words, the credit after the result and the question, one message a wait, no line said twice,
  // without the cards' frames; xterm.js's own live region, which would read every glyph, is
  // silent.
  screenReader: {
    async run({ page, url }) {
      await page.goto(url + '?reader=1&seed=1&credit=500&pace=0');
      await toMenu(page, 500);
      check(await page.evaluate(() => window.zanTerm.options.screenReaderMode),
            'xterm.js is not in screen reader mode');
      await page.keyboard.press('b');
      await waitForScreen(page, kStakePrompt);
      await page.keyboard.type('100');
      await page.keyboard.press('Enter');
      await waitForScreen(page, kAnotherCard);
      await page.keyboard.press('n');
      await waitForScreen(page, kPlayAgain);
      await page.waitForFunction((question) => document.getElementById('reader-live').textContent
        .includes(question), {}, kPlayAgain);
      const rows = await screenRows(page);
      const rankAt = rows.findIndex((row) => /^│ \S+\s+│/.test(row));
      check(rankAt >= 0, `no cards on the table:\n${rows.join('\n')}`);
      const ranks = [...rows[rankAt].matchAll(/│ (\S+)\s*│/g)].map((match) => match[1]);
      const suits = rows[rankAt + 1].match(/[♥♦♣♠]/g) ?? [];
      check(ranks.length >= 4 && suits.length === ranks.length, `ranks ${ranks}, suits ${suits}`);
      const rankWords = { A: 'ace', J: 'jack', Q: 'queen', K: 'king' };
      const suitWords = { '♥': 'hearts', '♦': 'diamonds', '♣': 'clubs', '♠': 'spades' };
      const cards = ranks.map((rank, n) => `${rankWords[rank] ?? rank} of ${suitWords[suits[n]]}`);
      const credit = /CREDIT: (\d+)/.exec(rows.join('\n'))?.[1];
      check(credit !== undefined, `no credit on the screen:\n${rows.join('\n')}`);

      const snapshot = await page.accessibility.snapshot();
      const live = await page.accessibility.snapshot({ root: await page.$('#reader-live'),
                                                       interestingOnly: false });
      check(live?.role === 'log', `the live region is ${live?.role} in the accessibility tree`);
      const said = names(live).join('\n');
      for (const card of cards) check(said.includes(card), `${card} is not read:\n${said}`);
      check(said.includes(`credit ${credit}`), `the credit ${credit} is not read:\n${said}`);
      check(said.includes(kPlayAgain), `the question is not read:\n${said}`);
      check(!/[\u2500-\u259f]/.test(said), `frames are read:\n${said}`);
      check(names(snapshot).join('\n').includes(kPlayAgain), 'the snapshot lacks the question');
      const lines = await page.$$eval('#reader-live > div', (messages) =>
        messages.flatMap((message) => [...message.children].map((line) => line.textContent)));
      const twice = lines.filter((line, n) => lines.indexOf(line) !== n);
      check(twice.length === 0, `said twice: ${twice.join(' | ')}\n${lines.join('\n')}`);
      check(await page.$eval('.xterm-accessibility .live-region',
                             (region) => region.getAttribute('aria-live')) === 'off',
            'xterm.js\'s own live region speaks');
    },
  },

  // The address's reader: on with no value, reader=1 or reader=true, off with reader=false or
  // reader=0 even where the toggle's choice kept in the browser is on; any other value is said
  // below the screen and leaves the kept choice. The game plays either way (reader is the
  // page's own option, never zanplay's).
  readerAddress: {
    async run({ browser, url, failures }) {
      const addresses = [
        { search: '?reader', on: true },
        { search: '?reader=true', on: true },
        { search: '?reader=1', on: true },
        { search: '?reader=false', kept: true, on: false },
        { search: '?reader=0', kept: true, on: false },
        { search: '?pace=0', kept: true, on: true },
        { search: '?reader=yes', on: false,
          line: 'reader=yes is not an option value (reader, reader=true or reader=false)' },
        { search: '?reader=yes', kept: true, on: true, line: 'reader=yes is not an option value' },
      ];
      for (const { search, kept = false, on, line } of addresses) {
        const what = `${search}${kept ? ' with the reader kept on' : ''}`;
        const page = await freshPage(browser, failures, { name: what });
        if (kept) await page.evaluateOnNewDocument(() => window.localStorage.setItem('zan.reader', '1'));
        await page.goto(url + search + (search.includes('pace') ? '' : '&pace=0'));
        await waitForTitle(page);
        const state = await page.evaluate(() => ({
          box: document.getElementById('reader').checked,
          mode: window.zanTerm.options.screenReaderMode,
          said: document.getElementById('messages').innerText,
        }));
        check(state.box === on && state.mode === on,
              `${what}: the box is ${state.box}, screen reader mode ${state.mode}, not ${on}`);
        if (line !== undefined) check(state.said.includes(line), `${what}: below the screen:\n${state.said}`);
        else check(!state.said.includes('reader'), `${what}: below the screen:\n${state.said}`);
        await page.browserContext().close();
      }
    },
  },

  // Keyboard only: Shift+Tab takes the focus from the screen to the last of the page's buttons
  // (the reader's box) and on back through Load and Save to the screen; Tab from the screen goes
  // the same way forwards; the reader's box is turned on with Space; the Tabs typed nothing into
  // the game, and Ctrl+I types its Tab.
  keyboardOnly: {
    async run({ page, url }) {
      await page.goto(url + '?pace=0');
      await toMenu(page);
      check((await page.$eval('#help', (help) => help.textContent)).includes('Ctrl+I types Tab'),
            'the help line does not say how to type Tab');
      await page.evaluate(() => {
        window.zanTyped = [];
        window.zanTerm.onData((data) => window.zanTyped.push(data));
      });
      const focused = () => page.evaluate(() => {
        const element = document.activeElement;
        if (element === window.zanTerm.textarea) return 'the screen';
        return element.id || element.textContent.trim() || element.tagName;
      });
      const shiftTab = async () => {
        await page.keyboard.down('Shift');
        await page.keyboard.press('Tab');
        await page.keyboard.up('Shift');
      };
      // From where the focus is, `step` until it is at `end`; the places it passed, `end` last.
      const walk = async (step, end) => {
        const passed = [];
        while (passed.at(-1) !== end) {
          check(passed.length < 30, `the focus never reaches ${end}: ${passed.join(', ')}`);
          await step();
          passed.push(await focused());
        }
        return passed;
      };
      await shiftTab();
      check(await focused() === 'reader', `Shift+Tab from the screen goes to ${await focused()}`);
      const back = ['reader', ...await walk(shiftTab, 'the screen')];
      const forward = await walk(() => page.keyboard.press('Tab'), 'reader');
      check(forward.join() === back.slice(0, -1).reverse().join(),
            `Tab goes ${forward.join(', ')}; Shift+Tab ${back.join(', ')}`);
      check(forward[0] === 'save-keys', `Tab from the screen goes to ${forward[0]}`);
      for (const button of ['save-mark', 'load-files', 'open-cast']) {
        check(forward.includes(button), `Tab never reaches ${button}: ${forward.join(', ')}`);
      }
      await page.keyboard.press('Space');
      check(await page.evaluate(() => document.getElementById('reader').checked &&
                                      window.zanTerm.options.screenReaderMode),
            'Space on the reader\'s box does not turn the reader on');
      await walk(shiftTab, 'the screen');
      const typed = await page.evaluate(() => window.zanTyped);
      check(typed.length === 0, `the Tabs typed ${JSON.stringify(typed)} into the game`);
      await page.keyboard.down('Control');
      await page.keyboard.press('i');
      await page.keyboard.up('Control');
      await page.waitForFunction(() => window.zanTyped.join('') === '\t').catch(async () => {
        throw new Error(`Ctrl+I typed ${JSON.stringify(await page.evaluate(() => window.zanTyped))}`);
      });
      await page.keyboard.press('b');
      await waitForScreen(page, kStakePrompt);
    },
  },

  // The toggle turns the reader on and the browser keeps it for the next visit.
  readerToggleKept: {
    async run({ page, url }) {
      await page.goto(url + '?pace=0');
      await waitForTitle(page);
      check(!(await page.evaluate(() => window.zanTerm.options.screenReaderMode)),
            'screen reader mode is on by itself');
      await page.click('#reader');
      check(await page.evaluate(() => window.zanTerm.options.screenReaderMode),
            'the toggle does not turn screen reader mode on');
      await page.reload();
      await toMenu(page);
      check(await page.$eval('#reader', (toggle) => toggle.checked), 'the toggle was not kept');
      check(await page.evaluate(() => window.zanTerm.options.screenReaderMode),
            'after a reload screen reader mode is off');
      await page.waitForFunction(() => document.getElementById('reader-live').textContent
        .includes('Your choice?'));
    },
  },
};

await runCase(cases, { script: 'screen_test.mjs', extra: 'outputDir' });
