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

  // The address's options. zanplay's own are handed to it as arguments; the page keeps its own
  // (reader, help); any other name, such as the tags that mail and social sites add to a link,
  // is named in one line below the screen and otherwise ignored, so that such a link still
  // plays. Names are matched exactly, as zanplay matches its options.
  const kProgramOptions = ['seed', 'credit', 'pace'];
  const kPageOptions = ['reader', 'help'];
  const kOptionsHelp =
      'Options go in the page\'s address, as ?seed=5&credit=500&pace=0: ' +
      'seed=N reseeds the random sequence, to play a game again; ' +
      'credit=N is the starting credit (1000 unless given); ' +
      'pace=MICROSECONDS is the length of one pause step (100 unless given, 0 for none); ' +
      'reader=1 has a screen reader read the game; help shows this list.';

  function addressOptions(search) {
    const args = [];
    const ignored = [];
    const page = {};
    for (const [name, value] of new URLSearchParams(search)) {
      if (kProgramOptions.includes(name)) {
        args.push('--' + name, value);
      } else if (kPageOptions.includes(name)) {
        page[name] = value;
      } else {
        const shown = name === '' ? '(a blank name)' : name;
        if (!ignored.includes(shown)) ignored.push(shown);
      }
    }
    return { args, ignored, page };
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
  // The page's own loading notice gives way to the terminal, which says the same.
  document.getElementById('loading-notice')?.remove();
  term.open(document.getElementById('screen'));
  // The function keys belong to the program while the terminal has the focus: no help, no
  // find, no reload.
  term.attachCustomKeyEventHandler((event) => {
    if (event.type === 'keydown' && /^F([1-9]|10)$/.test(event.key)) event.preventDefault();
    return true;
  });
  term.focus();

  // Start-up. Until the program runs the screen says it is loading; whatever keeps it from
  // starting (or ends it) is said on the screen itself, in plain words, never left as a black
  // screen with a lone cursor.
  let programStarted = false;

  // What keeps the game from starting before anything is loaded, or null.
  function startingFailure() {
    if (location.protocol === 'file:') {
      return 'This page was opened as a file (file:), and browsers run no WebAssembly from ' +
             'files. Serve its directory over HTTP: ./zan web does, or any web server.';
    }
    if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
      return 'This browser has no WebAssembly (or it is turned off), which the game needs.';
    }
    return null;
  }

  function showLoading() {
    term.write('\x1b[?25l\x1b[2;3HLoading the game...');
  }

  function showFailure(text) {
    term.reset();
    term.write('\x1b[?25l\x1b[2;3H\x1b[1;31mThe game cannot go on.\x1b[0m\r\n\r\n');
    // Wrapped at blanks to the screen's width, two columns in.
    let line = '';
    for (const word of text.split(' ')) {
      if (line !== '' && line.length + 1 + word.length > kCols - 4) {
        term.write('  ' + line + '\r\n');
        line = word;
      } else {
        line = line === '' ? word : line + ' ' + word;
      }
    }
    if (line !== '') term.write('  ' + line + '\r\n');
    term.write('\r\n  Reload the page to try again.');
    tell(text);
  }

  // zan.wasm fetched and started here rather than by emscripten, so that each way it can fail
  // gets words of its own.
  function instantiateWasm(imports, receive) {
    (async () => {
      let response;
      try {
        response = await fetch('zan.wasm', { credentials: 'same-origin' });
      } catch (error) {
        throw new Error(`zan.wasm, the game's program, cannot be fetched (${error.message})`);
      }
      if (!response.ok) {
        throw new Error(`zan.wasm, the game's program, is missing on the server ` +
                        `(HTTP ${response.status})`);
      }
      let result;
      try {
        // Streaming needs the server to say application/wasm; not every static host does.
        result = response.headers.get('Content-Type') === 'application/wasm'
                     ? await WebAssembly.instantiateStreaming(response, imports)
                     : await WebAssembly.instantiate(await response.arrayBuffer(), imports);
      } catch (error) {
        if (error instanceof WebAssembly.LinkError) {
          throw new Error(`zan.wasm does not belong with this zan.js (files of two builds?): ` +
                          error.message);
        }
        throw new Error(`zan.wasm, the game's program, is damaged: ${error.message}`);
      }
      receive(result.instance);
    })().catch((error) => showFailure(error.message));
    return {};
  }

  function loadProgram() {
    const script = document.createElement('script');
    script.src = 'zan.js';
    script.onerror = () => showFailure('zan.js, the start of the game\'s program, cannot be loaded.');
    document.body.appendChild(script);
  }

  // Typed bytes wait here until the program reads them, in the chunks they came in; a read that
  // finds none waits for the next key or its time-out, whichever comes first. Nothing polls.
  const queued = [];
  let queuedFrom = 0;  // the bytes of queued[0] already read
  // The line of the latest paste, until a read takes it or drops it.
  let pasted = null;
  let wake = null;
  const encoder = new TextEncoder();
  function typed(bytes) {
    if (bytes.length > 0) queued.push(bytes);
    if (wake !== null) wake();
  }
  term.onData((text) => typed(encoder.encode(text)));
  term.onBinary((text) => typed(Uint8Array.from(text, (c) => c.charCodeAt(0) & 0xff)));

  function takeQueued(room) {
    const bytes = new Uint8Array(room);
    let size = 0;
    while (size < room && queued.length > 0) {
      const chunk = queued[0];
      const part = Math.min(room - size, chunk.length - queuedFrom);
      bytes.set(chunk.subarray(queuedFrom, queuedFrom + part), size);
      size += part;
      queuedFrom += part;
      if (queuedFrom === chunk.length) {
        queued.shift();
        queuedFrom = 0;
      }
    }
    return bytes.subarray(0, size);
  }

  // Up to `room` bytes; `lineRead` says whether the program reads a line (else one key).
  function read(room, timeoutMs, lineRead) {
    return new Promise((resolve) => {
      let timer = null;
      const take = () => {
        wake = null;
        if (timer !== null) clearTimeout(timer);
        // A paste comes after what was typed before it, and only into a line.
        if (queued.length === 0 && pasted !== null) {
          if (lineRead) queued.push(pasted);
          pasted = null;
        }
        resolve(takeQueued(room));
      };
      if (queued.length > 0 || pasted !== null) return take();
      wake = take;
      if (timeoutMs >= 0) timer = setTimeout(take, timeoutMs);
    });
  }

  // A paste is text for the line being read, as on the terminal: up to its first line end and
  // at most a line's width, with no control codes; the rest is dropped, and at a read of one key
  // the whole paste. It is taken here, before xterm.js, which would hand over the whole text
  // however large, and the program would chew on it for minutes.
  const kPasteLongest = kCols;
  window.addEventListener('paste', (event) => {
    if (!term.element || !term.element.contains(event.target)) return;
    event.preventDefault();
    event.stopImmediatePropagation();
    const text = event.clipboardData ? event.clipboardData.getData('text/plain') : '';
    const end = text.search(/[\r\n]/);
    const first = text.slice(0, Math.min(end < 0 ? text.length : end, 2 * kPasteLongest));
    const line = Array.from(first.replace(/\t/g, ' ').replace(/[\x00-\x1f\x7f]/g, ''))
                     .slice(0, kPasteLongest).join('');
    pasted = line === '' ? null : encoder.encode(line);
    if (wake !== null) wake();
  }, true);

  // The game's files: in memory in kStorageDir, kept in the browser's storage by zan_storage.js.
  function keepFilesInBrowser() {
    window.zanStorage.attach(Module, kStorageDir, tell);
  }

  const options = addressOptions(location.search);
  if (options.ignored.length > 0) {
    tell('Not options of this page, so ignored: ' + options.ignored.join(', ') +
         ' (?help lists the options).');
  }
  if ('help' in options.page) tell(kOptionsHelp);

  window.zanTerm = term;
  const failed = startingFailure();
  if (failed !== null) {
    showFailure(failed);
    return;
  }
  showLoading();
  window.zanFiles.attach(tell, () => term.focus());
  window.Module = {
    arguments: options.args,
    preRun: [keepFilesInBrowser],
    instantiateWasm,
    onRuntimeInitialized: () => {
      programStarted = true;
      term.reset();
    },
    onAbort: (what) => showFailure(programStarted ? `The game stopped: ${what}.` : `${what}.`),
    print: tell,
    // emscripten's own words on a failed start repeat what the screen says in plainer words.
    printErr: (text) => (programStarted ? tell(text) : console.warn(text)),
    zanPage: {
      write: (bytes) => term.write(bytes),
      read,
      sleep: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
      clear: () => term.reset(),
      tell,
      refreshFiles: () => window.zanStorage.refresh(),
    },
  };
  loadProgram();
})();
