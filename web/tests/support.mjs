// What the browser tests and the benchmark share: the built page served on 127.0.0.1, Debian's
// chromium started headless through puppeteer-core, and the screen read from xterm.js's buffer.
import fs from 'node:fs';
import puppeteer from 'puppeteer-core';

export { serve } from '../serve.mjs';
export { PredefinedNetworkConditions } from 'puppeteer-core';

export function chromiumPath() {
  return process.env.ZAN_CHROMIUM ?? '/usr/bin/chromium';
}

// Headless chromium, or null (with the reason on stderr) where it cannot start here.
export async function startBrowser() {
  const executablePath = chromiumPath();
  if (!fs.existsSync(executablePath)) {
    console.error(`no browser at ${executablePath}`);
    return null;
  }
  try {
    return await puppeteer.launch({
      executablePath,
      headless: true,
      args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-extensions'],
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

export async function messages(page) {
  return page.$eval('#messages', (element) => element.innerText);
}
