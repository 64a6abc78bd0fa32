// Finishes a built site: stamps its service worker (sw.js) with the site's files, each with the
// SHA-256 of its bytes, which the worker checks every file it keeps against, and a hash of them
// all, which names the worker's cache; and writes beside each file that
// compresses its gzip (NAME.gz) and brotli (NAME.br) copy, for servers that send them as they
// are. Run at each build, and again on a site whose files were changed by hand:
//
//   node stamp_site.mjs SITE_DIR [WORKER_TEMPLATE]
//
// Without a template the site's own sw.js is stamped anew. Files are written only when their
// bytes change, so a build that changed nothing leaves the site as it was.
import { execFileSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';

export const kWorker = 'sw.js';
const kPacked = ['.gz', '.br'];
// Types that compress; images and the like are sent as they are.
const kCompressed = ['.html', '.js', '.mjs', '.css', '.wasm', '.txt', '.svg', '.webmanifest'];

export function isPacked(name) {
  return kPacked.includes(path.extname(name));
}

export function compresses(name) {
  return kCompressed.includes(path.extname(name));
}

// The files the worker keeps: every file of the site but the worker and the packed copies.
export function siteFiles(dir) {
  return fs.readdirSync(dir, { withFileTypes: true })
      .filter((entry) => entry.isFile() && entry.name !== kWorker && !isPacked(entry.name))
      .map((entry) => entry.name)
      .sort();
}

// Each file's SHA-256 (in hex), by name.
export function fileDigests(dir, files) {
  return Object.fromEntries(files.map((name) => [
    name, crypto.createHash('sha256').update(fs.readFileSync(path.join(dir, name))).digest('hex')]));
}

// A short hash of the files' names and bytes: any file's change changes it.
export function buildHash(dir, files) {
  const whole = crypto.createHash('sha256');
  for (const [name, digest] of Object.entries(fileDigests(dir, files))) {
    whole.update(`${digest}  ${name}\n`);
  }
  return whole.digest('hex').slice(0, 16);
}

function writeIfChanged(file, bytes) {
  if (fs.existsSync(file) && fs.readFileSync(file).equals(bytes)) return false;
  fs.writeFileSync(file, bytes);
  return true;
}

export function stampWorker(dir, template = path.join(dir, kWorker)) {
  const files = siteFiles(dir);
  const hash = buildHash(dir, files);
  const source = fs.readFileSync(template, 'utf8');
  const build = /^const kBuild = '[^']*';$/m;
  // The files as a list of names is how earlier builds stamped them.
  const list = /^const kFiles = (\[[^\]]*\]|\{[^}]*\});$/m;
  if (!build.test(source) || !list.test(source)) {
    throw new Error(`${template} has no kBuild and kFiles lines to stamp`);
  }
  const stamped = source.replace(build, () => `const kBuild = '${hash}';`)
                      .replace(list, () => `const kFiles = ${JSON.stringify(fileDigests(dir, files))};`);
  writeIfChanged(path.join(dir, kWorker), Buffer.from(stamped));
  return hash;
}

// The gzip copy of `file`: zopfli's (ZAN_ZOPFLI, else zopfli on the PATH), which packs about
// 4 % smaller than zlib's level 9 and still unpacks as any gzip; zlib's where zopfli is not
// installed, with a word that the copies are larger.
let zopfliMissing = false;
function gzipped(file, bytes) {
  if (!zopfliMissing) {
    try {
      return execFileSync(process.env.ZAN_ZOPFLI || 'zopfli', ['-c', file],
                          { maxBuffer: 1 << 30, stdio: ['ignore', 'pipe', 'inherit'] });
    } catch (error) {
      if (error.code !== 'ENOENT') throw error;
      zopfliMissing = true;
      console.warn('stamp_site: zopfli is not installed: the gzip copies are zlib\'s, a little larger');
    }
  }
  return zlib.gzipSync(bytes, { level: 9 });
}

// NAME.gz (zopfli, else level 9) and NAME.br (quality 11) for each file that compresses, made
// anew only where the file, or this script (which may pack them otherwise now), is newer than
// its copy.
export function precompress(dir) {
  const packer = fs.statSync(new URL(import.meta.url)).mtimeMs;
  const packers = {
    '.gz': gzipped,
    '.br': (file, bytes) => zlib.brotliCompressSync(bytes, {
      params: { [zlib.constants.BROTLI_PARAM_QUALITY]: 11,
                [zlib.constants.BROTLI_PARAM_SIZE_HINT]: bytes.length },
    }),
  };
  for (const name of [...siteFiles(dir), kWorker]) {
    const file = path.join(dir, name);
    if (!compresses(name) || !fs.existsSync(file)) continue;
    const changed = Math.max(fs.statSync(file).mtimeMs, packer);
    for (const [suffix, pack] of Object.entries(packers)) {
      const copy = file + suffix;
      if (fs.existsSync(copy) && fs.statSync(copy).mtimeMs >= changed) continue;
      fs.writeFileSync(copy, pack(file, fs.readFileSync(file)));
    }
  }
}

if (process.argv[1] && path.resolve(process.argv[1]) === path.resolve(new URL(import.meta.url).pathname)) {
  const [dir, template] = process.argv.slice(2);
  if (!dir || !fs.existsSync(path.join(dir, 'index.html'))) {
    console.error('usage: node stamp_site.mjs SITE_DIR [WORKER_TEMPLATE]');
    process.exit(2);
  }
  stampWorker(dir, template);
  precompress(dir);
}
