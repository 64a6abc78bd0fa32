// support.mjs's runCase where a case fails, in a case that has left a second browser, a second
// server, a page of each and a scratch directory open (as the offline cases do): the process
// ends by itself, at once, with status 1 and the reason, and nothing it started outlives it: no
// process of either browser, no scratch directory (its servers end with it). The case fails in
// each of two ways: a wait that runs out, and an error that nothing awaits.
//
//   node support_test.mjs SITE_DIR
//
// It runs itself as each case (node support_test.mjs --case CASE SITE_DIR), which prints what it
// started before it fails. Exit status 0 passed, 1 failed, 77 skipped (no built page, or no
// browser that starts here).
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import { fileURLToPath } from 'node:url';

import { check, kSkip, kWaitMs, openPage, runCase, waitFor, waitForScreen, waitForTitle }
  from './support.mjs';

const kNever = 'NOT ON ANY SCREEN';
const kStray = 'a promise that nothing awaits';
// A case that has failed ends within a few seconds; one that the fault kept alive ran until
// ctest's 180 s. This is how long it is given before it counts as kept alive.
const kEndMs = 90000;

// Two browsers, two servers, a page of each with the title on it, a kept-alive connection from
// here to each server and a scratch directory; the browsers and the directory are printed for
// the test to look for later.
async function startMuch({ browser, page, url, failures, serve, startBrowser, siteDir, scratchDir }) {
  const other = await startBrowser();
  check(other !== null, 'a second browser does not start');
  const { url: otherUrl } = await serve(siteDir);
  const otherPage = await openPage(other, failures);
  await Promise.all([page.goto(url + '?pace=0'), otherPage.goto(otherUrl + '?pace=0')]);
  await Promise.all([waitForTitle(page), waitForTitle(otherPage)]);
  await Promise.all([fetch(url), fetch(otherUrl)]);
  for (const b of [browser, other]) {
    const profile = b.process().spawnargs.find((arg) => arg.startsWith('--user-data-dir='));
    console.log(`browser ${b.process().pid} ${profile.slice('--user-data-dir='.length)}`);
  }
  console.log(`scratch ${scratchDir('zan-harness-')}`);
  return otherPage;
}

const cases = {
  async failingWait(context) {
    const page = await startMuch(context);
    await waitForScreen(page, kNever, 1000);
  },

  // The case itself would wait as long as a wait may; the stray error ends it first.
  async strayError(context) {
    const page = await startMuch(context);
    Promise.reject(new Error(kStray));
    await waitForScreen(page, kNever, kWaitMs);
  },
};

const rows = [
  { name: 'failingWait', says: `for the screen to show ${kNever}; it shows:` },
  { name: 'strayError', says: `Error: ${kStray}` },
];

// The processes still running (not zombies) whose command line holds `text` or that are in
// the process group `group`.
function running(text, group) {
  const found = [];
  for (const pid of fs.readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
    try {
      const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
      const [state, , pgrp] = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      if (state === 'Z') continue;
      const args = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8');
      if (args.includes(text) || Number(pgrp) === group) {
        found.push(`${pid} ${args.replace(/\0/g, ' ').slice(0, 80)}`);
      }
    } catch {
      // Gone while it was read.
    }
  }
  return found;
}

// Runs the case `name` in a process of its own; what it printed, how it ended and what it left.
async function runRow(self, siteDir, row) {
  const child = spawn(process.execPath, [self, '--case', row.name, siteDir],
                      { detached: true, stdio: ['ignore', 'pipe', 'pipe'] });
  let stdout = '';
  let stderr = '';
  child.stdout.on('data', (chunk) => { stdout += chunk; });
  child.stderr.on('data', (chunk) => { stderr += chunk; });
  let timer;
  const status = await new Promise((resolve) => {
    child.on('exit', (code, signal) => resolve(code ?? signal));
    timer = setTimeout(() => resolve('kept alive'), kEndMs);
  });
  clearTimeout(timer);
  if (status === kSkip) return { skipped: stderr.trim() };
  const failures = [];
  if (status === 'kept alive') {
    failures.push(`the process did not end within ${kEndMs / 1000} s of its start`);
    process.kill(-child.pid, 'SIGKILL');
  } else if (status !== 1) {
    failures.push(`the process ended with ${status}, not 1`);
  }
  if (!stderr.includes(row.says)) failures.push(`the reason is not said: ${row.says}`);
  const browsers = [...stdout.matchAll(/^browser (\d+) (\S+)$/gm)];
  const scratch = /^scratch (\S+)$/m.exec(stdout);
  if (browsers.length !== 2 || scratch === null) {
    failures.push(`the case did not start all it should:\n${stdout}`);
  }
  for (const [, pid, profile] of browsers) {
    // A browser's helpers end a moment after it, each on its own.
    const left = await waitFor(`the processes of the browser ${pid} ended`, () => {
      const found = running(profile, Number(pid));
      return found.length === 0 ? [] : null;
    }).catch(() => running(profile, Number(pid)));
    if (left.length > 0) {
      failures.push(`processes of the browser ${pid} are left:\n${left.join('\n')}`);
      process.kill(-Number(pid), 'SIGKILL');
    }
  }
  if (scratch !== null && fs.existsSync(scratch[1])) {
    failures.push(`the scratch directory ${scratch[1]} is left`);
    fs.rmSync(scratch[1], { recursive: true, force: true });
  }
  if (failures.length > 0) failures.unshift(`${row.name}: the case said:\n${stderr}`);
  return { failures };
}

async function main() {
  const siteDir = process.argv[2];
  if (!siteDir) {
    console.error('usage: support_test.mjs SITE_DIR');
    return 2;
  }
  const self = fileURLToPath(import.meta.url);
  const failures = [];
  for (const row of rows) {
    const result = await runRow(self, siteDir, row);
    if (result.skipped !== undefined) {
      console.error(result.skipped);
      return kSkip;
    }
    failures.push(...result.failures);
  }
  for (const failure of failures) console.error(failure);
  return failures.length === 0 ? 0 : 1;
}

if (process.argv[2] === '--case') {
  await runCase(cases, { script: 'support_test.mjs --case', argv: process.argv.slice(3) });
} else {
  process.exit(await main());
}
