// The page around the program: an 80x25 xterm.js terminal that shows what the program writes
// and hands it the bytes of typed keys, the game's files in the browser's storage, and the
// options from the page's address. The program's side is runtime/console/web_console.cpp.
'use strict';

(function () {
  const kRows = 25;
  const kCols = 80;
  const kStorageDir = '/zan';

  const messages = document.getElementById('messages');
  function tell(text) {
    const line = document.createElement('div');
    line.textContent = text;
    messages.appendChild(line);
  }

  const term = new Terminal({
    rows: kRows,
    cols: kCols,
    scrollback: 0,
    cursorBlink: false,
    fontFamily: 'DejaVu Sans Mono, Liberation Mono, monospace',
    fontSize: 16,
    convertEol: false,
    // The colours of the PC's text screen.
    theme: {
      background: '#000000',
      foreground: '#aaaaaa',
      cursor: '#aaaaaa',
      black: '#000000',
      red: '#aa0000',
      green: '#00aa00',
      yellow: '#aa5500',
      blue: '#0000aa',
      magenta: '#aa00aa',
      cyan: '#00aaaa',
      white: '#aaaaaa',
      brightBlack: '#555555',
      brightRed: '#ff5555',
      brightGreen: '#55ff55',
      brightYellow: '#ffff55',
      brightBlue: '#5555ff',
      brightMagenta: '#ff55ff',
      brightCyan: '#55ffff',
      brightWhite: '#ffffff',
    },
  });
  term.open(document.getElementById('screen'));
  // The function keys belong to the program while the terminal has the focus: no help, no
  // find, no reload.
  term.attachCustomKeyEventHandler((event) => {
    if (event.type === 'keydown' && /^F([1-9]|10)$/.test(event.key)) event.preventDefault();
    return true;
  });
  term.focus();

  // Typed bytes wait here until the program reads them; a read that finds none waits for the
  // next key or its time-out, whichever comes first. Nothing polls.
  const input = [];
  let wake = null;
  const encoder = new TextEncoder();
  function typed(bytes) {
    for (const b of bytes) input.push(b);
    if (wake !== null) wake();
  }
  term.onData((text) => typed(encoder.encode(text)));
  term.onBinary((text) => typed(Array.from(text, (c) => c.charCodeAt(0) & 0xff)));

  function read(room, timeoutMs) {
    return new Promise((resolve) => {
      let timer = null;
      const take = () => {
        wake = null;
        if (timer !== null) clearTimeout(timer);
        resolve(Uint8Array.from(input.splice(0, Math.min(room, input.length))));
      };
      if (input.length > 0) return take();
      wake = take;
      if (timeoutMs >= 0) timer = setTimeout(take, timeoutMs);
    });
  }

  // The game's files live in IndexedDB. A save is sent there as the program syncs it, each file
  // whole in one transaction, only files newer than the stored copy, never a temporary one, and
  // nothing is removed: with two pages open the later save wins and neither loses the other's
  // files. Where IndexedDB cannot be opened the files live only as long as the page.
  let storageKept = true;
  function keepFilesInBrowser() {
    const FS = Module.FS;
    const IDBFS = FS.filesystems.IDBFS;
    const load = IDBFS.syncfs;
    IDBFS.syncfs = (mount, populate, done) => {
      if (!storageKept) return done(null);
      if (populate) return load(mount, true, done);
      IDBFS.getLocalSet(mount, (localError, local) => {
        if (localError) return done(localError);
        IDBFS.getRemoteSet(mount, (remoteError, remote) => {
          if (remoteError) return done(remoteError);
          const newer = {};
          for (const [path, entry] of Object.entries(local.entries)) {
            if (path.split('/').pop().startsWith('.')) continue;
            const stored = remote.entries[path];
            if (!stored || entry.timestamp.getTime() > stored.timestamp.getTime()) {
              newer[path] = entry;
            }
          }
          IDBFS.reconcile({ type: 'local', entries: newer },
                          { type: 'remote', db: remote.db, entries: {} }, done);
        });
      });
    };
    FS.mkdir(kStorageDir);
    FS.mount(IDBFS, {}, kStorageDir);
    FS.chdir(kStorageDir);
    Module.addRunDependency('zan-storage');
    IDBFS.syncfs(FS.lookupPath(kStorageDir).node.mount, true, (error) => {
      if (error) {
        storageKept = false;
        tell('This browser cannot open its storage (IndexedDB) for this page: the game plays, ' +
             'but changed keys and the passport will not be kept.');
      }
      Module.removeRunDependency('zan-storage');
    });
  }

  const args = [];
  for (const [name, value] of new URLSearchParams(location.search)) args.push('--' + name, value);

  window.zanTerm = term;
  window.Module = {
    arguments: args,
    preRun: [keepFilesInBrowser],
    print: tell,
    printErr: tell,
    zanPage: {
      write: (bytes) => term.write(bytes),
      read,
      sleep: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
      clear: () => term.reset(),
      tell,
    },
  };
})();
