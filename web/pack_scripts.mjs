// The page's own scripts as the site serves them: without their comments and the blanks between
// tokens, which the browser never needs and which weigh a third of what these scripts send, and
// with the names local to a function shortened (terser). No statement is rewritten, and no name
// another script or the program sees (window.zanStart, Module.zanPage ...) changes; the sources
// in web/page/ are the ones to read. The page itself (an .html file) goes without its comments
// too: those of its markup and its style sheets (and their lines' indents), and its inline
// scripts packed as the others are; nothing else of it changes (the blanks of a <pre> are the
// screen's). A file is written
// only when its bytes change, so a build that changed nothing leaves the site as it was.
//
//   node pack_scripts.mjs SITE_DIR SCRIPT...
import fs from 'node:fs';
import path from 'node:path';

import { minify } from 'terser';

export async function packScript(source) {
  const { code } = await minify(source, {
    compress: false,
    mangle: true,
    format: { comments: false },
  });
  return code + '\n';
}

export async function packPage(source) {
  let page = source.replace(/<!--[\s\S]*?-->/g, '');
  page = page.replace(/(<style[^>]*>)([\s\S]*?)(<\/style>)/g,
                      (_all, open, css, close) => open + css.replace(/\/\*[\s\S]*?\*\//g, '')
                        .replace(/\s*\n\s*/g, '\n') + close);
  const scripts = [];
  for (const match of page.matchAll(/<script>([\s\S]*?)<\/script>/g)) scripts.push(match[1]);
  for (const script of scripts) {
    page = page.replace(`<script>${script}</script>`, `<script>${(await packScript(script)).trim()}</script>`);
  }
  return page;
}

if (process.argv[1] && path.resolve(process.argv[1]) === path.resolve(new URL(import.meta.url).pathname)) {
  const [dir, ...scripts] = process.argv.slice(2);
  if (!dir || scripts.length === 0 || !fs.existsSync(dir)) {
    console.error('usage: node pack_scripts.mjs SITE_DIR SCRIPT...');
    process.exit(2);
  }
  for (const script of scripts) {
    const source = fs.readFileSync(script, 'utf8');
    const packed = Buffer.from(script.endsWith('.html') ? await packPage(source) : await packScript(source));
    const out = path.join(dir, path.basename(script));
    if (!fs.existsSync(out) || !fs.readFileSync(out).equals(packed)) fs.writeFileSync(out, packed);
  }
}
