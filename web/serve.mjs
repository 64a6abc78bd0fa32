// Serves the built page (a directory of static files) on 127.0.0.1, compressed: brotli where the
// browser asks for it, else gzip, from the copies the build wrote beside each file (NAME.br,
// NAME.gz) or, where a copy is missing or older than its file, compressed here once and kept.
// Run as a program it prints the address and serves until stopped:
//   node serve.mjs SITE_DIR [PORT]
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import zlib from 'node:zlib';

import { compresses } from './stamp_site.mjs';

const kTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.mjs': 'text/javascript',
  '.css': 'text/css',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
  '.txt': 'text/plain; charset=utf-8',
  '.svg': 'image/svg+xml',
  '.webmanifest': 'application/manifest+json',
};

// Each coding in the order preferred, with the suffix of its copy and how to make one.
const kCodings = [
  { name: 'br', suffix: '.br',
    pack: (bytes) => zlib.brotliCompressSync(bytes, {
      params: { [zlib.constants.BROTLI_PARAM_QUALITY]: 11 } }) },
  { name: 'gzip', suffix: '.gz', pack: (bytes) => zlib.gzipSync(bytes, { level: 9 }) },
];

// The codings an Accept-Encoding header allows (a q of 0 refuses one; * stands for the rest).
export function acceptedCodings(header) {
  const allowed = new Map();
  for (const part of (header ?? '').split(',')) {
    const [name, ...params] = part.trim().toLowerCase().split(';');
    if (name === '') continue;
    const q = params.map((p) => /^\s*q=([0-9.]+)\s*$/.exec(p)).find((m) => m);
    allowed.set(name, q ? Number(q[1]) > 0 : true);
  }
  return kCodings.filter((coding) => allowed.get(coding.name) ?? allowed.get('*') ?? false);
}

// `file` in `coding`: its copy beside it if that is not older than the file, else compressed
// here, once for each version of the file.
const packed = new Map();
function encoded(file, stat, coding) {
  const copy = file + coding.suffix;
  if (fs.existsSync(copy) && fs.statSync(copy).mtimeMs >= stat.mtimeMs) return fs.readFileSync(copy);
  const key = `${coding.name}:${file}`;
  const kept = packed.get(key);
  if (kept && kept.mtimeMs === stat.mtimeMs && kept.size === stat.size) return kept.bytes;
  const bytes = coding.pack(fs.readFileSync(file));
  packed.set(key, { mtimeMs: stat.mtimeMs, size: stat.size, bytes });
  return bytes;
}

// What answers each request with the files of `dir` and nothing outside it. `codings` names
// the codings it sends, in kCodings's order of preference: by default all of them; ['gzip'] is
// a host without brotli, as nginx with its gzip_static alone.
export function siteHandler(dir, { codings = kCodings.map((coding) => coding.name) } = {}) {
  const root = path.resolve(dir);
  return (request, response) => {
    const url = new URL(request.url, 'http://127.0.0.1');
    let name = '/';
    try {
      name = decodeURIComponent(url.pathname);
    } catch {
      name = '';
    }
    if (name === '/') name = '/index.html';
    const file = path.resolve(root, '.' + name);
    const stat = file.startsWith(root + path.sep) && fs.existsSync(file) ? fs.statSync(file) : null;
    if (stat === null || !stat.isFile()) {
      response.writeHead(404);
      response.end();
      return;
    }
    const type = path.extname(file);
    const headers = {
      'Content-Type': kTypes[type] ?? 'application/octet-stream',
      'Cache-Control': 'no-cache',
    };
    if (!compresses(file)) {
      response.writeHead(200, { ...headers, 'Content-Length': stat.size });
      fs.createReadStream(file).pipe(response);
      return;
    }
    // The answer depends on what the browser accepts: a cache between must keep them apart.
    headers.Vary = 'Accept-Encoding';
    const [coding] = acceptedCodings(request.headers['accept-encoding'])
      .filter((accepted) => codings.includes(accepted.name));
    let body;
    if (coding) {
      body = encoded(file, stat, coding);
      headers['Content-Encoding'] = coding.name;
    } else {
      body = fs.readFileSync(file);
    }
    response.writeHead(200, { ...headers, 'Content-Length': body.length });
    response.end(request.method === 'HEAD' ? undefined : body);
  };
}

// `handler` listening on 127.0.0.1:`port` (0: any free one), as { server, url }.
export async function listen(handler, port = 0) {
  const server = http.createServer(handler);
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', resolve);
  });
  return { server, url: `http://127.0.0.1:${server.address().port}/` };
}

// The files of `dir` on `port`, sent in `options.codings` (siteHandler).
export function serve(dir, port = 0, options = {}) {
  return listen(siteHandler(dir, options), port);
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const [dir, port] = process.argv.slice(2);
  if (!dir || !fs.existsSync(path.join(dir, 'index.html'))) {
    console.error('usage: node serve.mjs SITE_DIR [PORT] (a directory with the built page)');
    process.exit(2);
  }
  const { url } = await serve(dir, Number(port ?? 0));
  console.log(`zan: the page is served at ${url} (Ctrl-C stops)`);
}
