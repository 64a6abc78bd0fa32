// ./zan web's server and the site's finishing step, without a browser: each file is sent in the
// coding the request allows (brotli, else gzip, else as it is) with Content-Encoding and Vary,
// from the build's copies while they are current and never from a stale one, and never in a
// coding the server is told not to send; the worker's stamp names every file with its SHA-256
// and changes with any file's bytes.
//
//   node serve_test.mjs
//
// Exit status 0 passed, 1 failed.
import crypto from 'node:crypto';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';

import { serve } from '../serve.mjs';
import { buildHash, precompress, siteFiles, stampWorker } from '../stamp_site.mjs';

const failures = [];
function check(condition, what) {
  if (!condition) failures.push(what);
}

// The raw answer to GET `name` with `headers`: status, headers and the body as sent.
function get(url, name, headers) {
  return new Promise((resolve, reject) => {
    http.get(new URL(name, url), { headers }, (response) => {
      const chunks = [];
      response.on('data', (chunk) => chunks.push(chunk));
      response.on('end', () => resolve({ status: response.statusCode, headers: response.headers,
                                         body: Buffer.concat(chunks) }));
    }).on('error', reject);
  });
}

function decoded(answer) {
  const coding = answer.headers['content-encoding'];
  if (coding === 'br') return zlib.brotliDecompressSync(answer.body);
  if (coding === 'gzip') return zlib.gunzipSync(answer.body);
  return answer.body;
}

// A small site as the build leaves it: a page, a script, a module, an image, the worker.
function makeSite() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zan-serve-'));
  fs.writeFileSync(path.join(dir, 'index.html'), '<!doctype html><title>t</title>' + 'x'.repeat(4000));
  fs.writeFileSync(path.join(dir, 'zan.js'), 'var a = 1;\n'.repeat(500));
  fs.writeFileSync(path.join(dir, 'zan.wasm'), Buffer.alloc(20000, 7));
  fs.writeFileSync(path.join(dir, 'card.png'), Buffer.from([0x89, 0x50, 0x4e, 0x47, 1, 2, 3]));
  fs.writeFileSync(path.join(dir, 'sw.js'), '// the worker\n'.repeat(100) +
                   "const kBuild = 'unstamped';\nconst kFiles = [];\n");
  stampWorker(dir);
  precompress(dir);
  return dir;
}

async function main() {
  const dir = makeSite();
  const { server, url } = await serve(dir);
  try {
    // Each request's codings and the one it is answered in.
    const rows = [
      { accept: 'gzip, deflate, br, zstd', coding: 'br' },
      { accept: 'gzip, deflate', coding: 'gzip' },
      { accept: 'br;q=0, gzip;q=0.5', coding: 'gzip' },
      { accept: 'gzip;q=0, br;q=0', coding: undefined },
      { accept: 'identity', coding: undefined },
      { accept: '*', coding: 'br' },
      { accept: 'br;q=0, *', coding: 'gzip' },
      { accept: undefined, coding: undefined },
    ];
    for (const name of ['index.html', 'zan.js', 'zan.wasm', 'sw.js']) {
      const bytes = fs.readFileSync(path.join(dir, name));
      for (const row of rows) {
        const answer = await get(url, name, row.accept === undefined ? {} : { 'Accept-Encoding': row.accept });
        const what = `${name} for "${row.accept}"`;
        check(answer.status === 200, `${what}: HTTP ${answer.status}`);
        check(answer.headers['content-encoding'] === row.coding,
              `${what}: sent as ${answer.headers['content-encoding']}, not ${row.coding}`);
        check(answer.headers.vary === 'Accept-Encoding', `${what}: Vary is ${answer.headers.vary}`);
        check(Number(answer.headers['content-length']) === answer.body.length,
              `${what}: Content-Length ${answer.headers['content-length']} for ${answer.body.length} bytes`);
        check(decoded(answer).equals(bytes), `${what}: the bytes are not the file's`);
        if (row.coding !== undefined) {
          check(answer.body.length < bytes.length, `${what}: ${answer.body.length} bytes compressed`);
        }
      }
    }
    const png = await get(url, 'card.png', { 'Accept-Encoding': 'br, gzip' });
    check(png.headers['content-encoding'] === undefined && png.body.equals(
        fs.readFileSync(path.join(dir, 'card.png'))), 'an image is sent compressed or changed');

    // A host without brotli (nginx's gzip_static alone): gzip where it is accepted, else the
    // file as it is.
    const gzipOnly = await serve(dir, 0, { codings: ['gzip'] });
    try {
      for (const [accept, coding] of [['gzip, deflate, br, zstd', 'gzip'], ['br', undefined]]) {
        const answer = await get(gzipOnly.url, 'zan.js', { 'Accept-Encoding': accept });
        check(answer.headers['content-encoding'] === coding &&
              decoded(answer).equals(fs.readFileSync(path.join(dir, 'zan.js'))),
              `gzip only, for "${accept}": sent as ${answer.headers['content-encoding']}`);
      }
    } finally {
      gzipOnly.server.closeAllConnections();
      gzipOnly.server.close();
    }

    // A file changed after the build: never its stale copy, in either coding.
    const changed = 'var b = 2;\n'.repeat(600);
    const later = new Date(Date.now() + 5000);
    fs.writeFileSync(path.join(dir, 'zan.js'), changed);
    fs.utimesSync(path.join(dir, 'zan.js'), later, later);
    for (const accept of ['br', 'gzip']) {
      const answer = await get(url, 'zan.js', { 'Accept-Encoding': accept });
      check(answer.headers['content-encoding'] === accept && decoded(answer).toString() === changed,
            `zan.js changed after the build is sent from its stale .${accept} copy`);
    }

    // Nothing outside the site, and no copy standing in for a missing file.
    fs.rmSync(path.join(dir, 'index.html'));
    for (const name of ['index.html', '/', '../' + path.basename(dir) + '/zan.js', '%2e%2e/etc/passwd',
                        'nothing.js']) {
      const answer = await get(url, name, { 'Accept-Encoding': 'br' });
      check(answer.status === 404, `${name}: HTTP ${answer.status}`);
    }
  } finally {
    // A kept-alive connection would hold the process open after a failure.
    server.closeAllConnections();
    server.close();
  }

  // The worker's stamp: every file but the worker and the copies, and a hash that any byte of
  // any file changes and nothing else does.
  const files = siteFiles(dir);
  check(JSON.stringify(files) === JSON.stringify(['card.png', 'zan.js', 'zan.wasm']),
        `the worker keeps ${files}`);
  const before = buildHash(dir, files);
  check(buildHash(dir, files) === before, 'the hash of the same files differs');
  const stamped = stampWorker(dir);
  const worker = fs.readFileSync(path.join(dir, 'sw.js'), 'utf8');
  check(worker.includes(`const kBuild = '${stamped}';`), 'sw.js is not stamped with the hash');
  // Each file with the SHA-256 of its bytes, which the worker checks what it keeps against
  // (the template here has the list of names that earlier builds stamped).
  const digests = JSON.parse(/^const kFiles = (.*);$/m.exec(worker)?.[1] ?? 'null');
  const expected = Object.fromEntries(files.map((name) => [name, crypto.createHash('sha256')
    .update(fs.readFileSync(path.join(dir, name))).digest('hex')]));
  check(JSON.stringify(digests) === JSON.stringify(expected),
        `sw.js is stamped with ${JSON.stringify(digests)}, not ${JSON.stringify(expected)}`);
  const wasm = fs.readFileSync(path.join(dir, 'zan.wasm'));
  wasm[wasm.length - 1] ^= 1;
  fs.writeFileSync(path.join(dir, 'zan.wasm'), wasm);
  check(buildHash(dir, files) !== before, 'one byte changed and the hash stays');
  fs.rmSync(dir, { recursive: true, force: true });

  for (const failure of failures) console.error(failure);
  return failures.length === 0 ? 0 : 1;
}

process.exit(await main());
