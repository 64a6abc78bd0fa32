// What the browser tests and the benchmark share: the built page served on 127.0.0.1, Debian's
// chromium started headless through puppeteer-core, and the screen read from xterm.js's buffer.
import fs from 'node:fs';
import zlib from 'node:zlib';
import puppeteer from 'puppeteer-core';

import { serve } from '../serve.mjs';

export { serve };
export { PredefinedNetworkConditions } from 'puppeteer-core';

export function chromiumPath() {
  return process.env.ZAN_CHROMIUM ?? '/usr/bin/chromium';
}

// Headless chromium, or null (with the reason on stderr) where it cannot start here. Without
// a GPU, chromium keeps WebGL only on SwiftShader, which it must be told it may use.
export async function startBrowser(extraArgs = [], launchOptions = {}) {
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

// A page that fails the test on any page error, uncaught exception or failed load.
export async function openPage(browser, failures) {
  const page = await browser.newPage();
  page.on('pageerror', (error) => failures.push(`page error: ${error.message}`));
  page.on('requestfailed', (request) => failures.push(`load failed: ${request.url()}`));
  page.on('response', (response) => {
    if (response.status() >= 400 && !response.url().endsWith('/favicon.ico')) {
      failures.push(`HTTP ${response.status()}: ${response.url()}`);
    }
  });
  page.on('console', (message) => {
    if (message.type() === 'error' && !message.text().includes('favicon')) {
      failures.push(`console error: ${message.text()}`);
    }
  });
  return page;
}

// The 25 rows of the terminal as text, trailing blanks cut.
export async function screenRows(page) {
  return page.evaluate(() => {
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

// Waits until the screen holds `text` (a string or a RegExp); the error shows the screen.
export async function waitForScreen(page, text, timeoutMs = 10000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const shown = await screenText(page);
    if (typeof text === 'string' ? shown.includes(text) : text.test(shown)) return shown;
    if (Date.now() > end) {
      throw new Error(`the screen never showed ${text}; it shows:\n${shown}`);
    }
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

// Waits for the title and until the page takes keys (it drops those pressed before the title
// is painted).
export async function waitForTitle(page, timeoutMs = 10000) {
  await waitForScreen(page, 'June 1991', timeoutMs);
  await page.waitForSelector('#screen[data-keys="taken"]', { timeout: timeoutMs });
}

export async function messages(page) {
  return page.$eval('#messages', (element) => element.innerText);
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

// Runs one case of `cases` (name: { args, run(page, url, outputDir, browser, failures) }) as
// the command line names it; the exit status is 0 passed, 1 failed, 77 skipped.
export const kSkip = 77;
export class Skip extends Error {}
export async function runCase(cases, argv) {
  const [name, siteDir, outputDir] = argv;
  const test = cases[name];
  if (!test || !siteDir) {
    console.error(`usage: {${Object.keys(cases).join('|')}} SITE_DIR [OUT]`);
    return 2;
  }
  if (!fs.existsSync(`${siteDir}/zan.wasm`)) {
    console.error(`SKIPPED: the page is not built in ${siteDir} (./zan web --out DIR builds it)`);
    return kSkip;
  }
  if (outputDir) fs.mkdirSync(outputDir, { recursive: true });
  const browser = await startBrowser(test.args ?? []);
  if (browser === null) {
    console.error('SKIPPED: no browser can start here');
    return kSkip;
  }
  const { server, url } = await serve(siteDir);
  const failures = [];
  try {
    const page = await openPage(browser, failures);
    await test.run(page, url, outputDir, browser, failures);
    // Errors reported late still count.
    await new Promise((resolve) => setTimeout(resolve, 100));
  } catch (error) {
    if (error instanceof Skip) {
      console.error(`SKIPPED: ${error.message}`);
      return kSkip;
    }
    failures.push(error.stack ?? String(error));
  } finally {
    await browser.close();
    server.close();
  }
  for (const failure of failures) console.error(failure);
  return failures.length === 0 ? 0 : 1;
}
