// support.mjs's runCase where a wait fails, in a case that has left a second browser, a second
// server and a page of each open (as the offline cases do): the process ends by itself, at once,
// with status 1 and the wait's reason, and no process of either browser is left running.
//
//   node support_test.mjs SITE_DIR
//
// It runs itself as the case (node support_test.mjs --case failingWait SITE_DIR), which prints
// each browser's process and profile before its wait fails. Exit status 0 passed, 1 failed, 77
// skipped (no built page, or no browser that starts here).
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import { fileURLToPath } from 'node:url';

import { check, kSkip, openPage, runCase, waitFor, waitForScreen, waitForTitle }
  from './support.mjs';

const kNever = 'NOT ON ANY SCREEN';
// A case that has failed its wait ends within a few seconds; one that the fault kept alive ran
// until ctest's 180 s. This is how long it is given before it counts as kept alive.
const kEndMs = 90000;

const cases = {
  async failingWait({ browser, page, url, failures, serve, startBrowser, siteDir }) {
    const other = await startBrowser();
    check(other !== null, 'a second browser does not start');
    const { url: otherUrl } = await serve(siteDir);
    const otherPage = await openPage(other, failures);
    await Promise.all([page.goto(url + '?pace=0'), otherPage.goto(otherUrl + '?pace=0')]);
    await Promise.all([waitForTitle(page), waitForTitle(otherPage)]);
    // The node side holds a kept-alive connection to each server too.
    await Promise.all([fetch(url), fetch(otherUrl)]);
    for (const b of [browser, other]) {
      const profile = b.process().spawnargs.find((arg) => arg.startsWith('--user-data-dir='));
      console.log(`browser ${b.process().pid} ${profile.slice('--user-data-dir='.length)}`);
    }
    await waitForScreen(otherPage, kNever, 1000);
  },
};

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

async function main() {
  const self = fileURLToPath(import.meta.url);
  const siteDir = process.argv[2];
  if (!siteDir) {
    console.error('usage: support_test.mjs SITE_DIR');
    return 2;
  }
  const child = spawn(process.execPath, [self, '--case', 'failingWait', siteDir],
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
  const failures = [];
  if (status === 'kept alive') {
    failures.push(`the case's process did not end within ${kEndMs / 1000} s of its start`);
    process.kill(-child.pid, 'SIGKILL');
  }
  if (status === kSkip) {
    console.error(stderr.trim());
    return kSkip;
  }
  if (status !== 1 && status !== 'kept alive') failures.push(`the case ended with ${status}, not 1`);
  if (!stderr.includes(`for the screen to show ${kNever}; it shows:`)) {
    failures.push('the failed wait is not said');
  }
  const browsers = [...stdout.matchAll(/^browser (\d+) (\S+)$/gm)];
  if (browsers.length !== 2) failures.push(`the case did not start its two browsers:\n${stdout}`);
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
  if (failures.length > 0) {
    console.error(`the case said:\n${stderr}`);
    for (const failure of failures) console.error(failure);
    return 1;
  }
  return 0;
}

if (process.argv[2] === '--case') {
  await runCase(cases, { script: 'support_test.mjs --case', argv: process.argv.slice(3) });
} else {
  process.exit(await main());
}
