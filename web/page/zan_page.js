// The page around the program: an 80x25 xterm.js terminal that shows what the program writes
// and hands it the bytes of typed keys, the game's files in the browser's storage, and the
// options from the page's address. The program's side is runtime/console/web/web_console.cpp.
'use strict';

(function () {
  // A script this one needs that did not load: index.html's start watch has said so on the
  // screen, or says it now (a script that loaded but defines nothing), and nothing here runs.
  const start = window.zanStart;
  const needed = [['xterm.js', () => typeof Terminal === 'function'],
                  ['zan_storage.js', () => window.zanStorage && window.zanFiles]];
  for (const [name, loaded] of needed) {
    if (loaded()) continue;
    const script = document.querySelector(`script[src="${name}"]`);
    if (start && script) start.failWith(start.missing(script));
    return;
  }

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
  const kPageOptions = ['reader', 'help', 'cast'];
  const kOptionsHelp =
      'Options go in the page\'s address, as ?seed=5&credit=500&pace=0: ' +
      'seed=N reseeds the random sequence, to play a game again; ' +
      'credit=N is the starting credit (1000 unless given); ' +
      'pace=MICROSECONDS is the length of one pause step (100 unless given, 0 for none); ' +
      'daily plays the day\'s table (daily=YYYY-MM-DD another day\'s), the same deal as ' +
      'zanplay --daily; ' +
      'reader (or reader=true, reader=1) has a screen reader read the game, reader=false not; ' +
      'cast=PATH plays a recording of this site; ' +
      'help shows this list.';

  function addressOptions(search) {
    const args = [];
    const ignored = [];
    const page = {};
    for (const [name, value] of new URLSearchParams(search)) {
      if (name === 'daily') {
        // The day's table: ?daily is today's in UTC, ?daily=YYYY-MM-DD another day's.
        args.push('--daily=' + (value === '' ? new Date().toISOString().slice(0, 10) : value));
      } else if (kProgramOptions.includes(name)) {
        args.push('--' + name, value);
      } else if (kPageOptions.includes(name)) {
        page[name] = value;
      } else {
        const shown = name === '' ? '(a blank name)' : name;
        if (!ignored.includes(shown)) ignored.push(shown);
      }
    }
    // A player who asks the system for reduced motion sees adieu's split as one frame.
    if (window.matchMedia('(prefers-reduced-motion: reduce)').matches) args.push('--no-motion');
    return { args, ignored, page };
  }

  // zan.wasm is compiled while xterm.js sets up the screen, from the response its preload in
  // index.html has already fetched; zan.js is put in the page now too, so that it runs as soon
  // as this script and zan_offline.js have (it finds Module, made at the end of this one).
  const compiling = startCompiling();
  if (compiling !== null) loadProgram();

  const kFontFamily = 'DejaVu Sans Mono, Liberation Mono, monospace';
  // The stage holds the screen; the canvas measures the font for its fitting.
  const stage = document.getElementById('stage');
  const measure = (typeof OffscreenCanvas === 'function' ? new OffscreenCanvas(1, 1)
                                                        : document.createElement('canvas'))
    .getContext('2d');
  // The last font size found, and for what room.
  let lastFitted = { key: '', fit: { size: 16, letterSpacing: 0, lineHeight: 1 } };
  evenShadePatterns();
  // The terminal is made at the font size that fits the window, so that its renderer measures
  // and draws its glyphs once, not first at a default size and again at the fitted one.
  const firstFit = fittedFontSize(stageRoom());
  const term = new Terminal({
    rows: kRows,
    cols: kCols,
    scrollback: 0,
    cursorBlink: false,
    fontFamily: kFontFamily,
    fontSize: firstFit.size,
    letterSpacing: firstFit.letterSpacing,
    lineHeight: firstFit.lineHeight,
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
  const screen = document.getElementById('screen');
  term.open(screen);
  start.fail = (text) => showFailure(text);
  // The function keys belong to the program while the terminal has the focus: no help, no
  // find, no reload. Tab and Shift+Tab do not: they take the focus out of the screen to the
  // page's buttons, Tab to the first as the browser moves it, Shift+Tab to the last (nothing
  // comes before the screen), so that a player without a mouse reaches Save, Load and the
  // reader's box. The game has Tab from Ctrl+I, which xterm.js types as Tab's byte.
  term.attachCustomKeyEventHandler((event) => {
    if (event.type === 'keydown' && /^F([1-9]|10)$/.test(event.key)) event.preventDefault();
    if (event.key === 'Tab' && !event.ctrlKey && !event.altKey && !event.metaKey) {
      if (event.type === 'keydown' && event.shiftKey) {
        const buttons = [...document.querySelectorAll('#below button, #below a[href], #below input')]
          .filter((element) => element.getClientRects().length > 0);
        if (buttons.length > 0) {
          event.preventDefault();
          buttons.at(-1).focus();
        }
      }
      return false;
    }
    return typeOptionDigit(event);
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

  // In the colours the program's text comes in, so that the renderer's glyphs of the notice
  // serve the title too.
  let loading = false;
  function showLoading() {
    loading = true;
    const line = start.slow ? start.kStillLoading : 'Loading the game...';
    term.write(`\x1b[?25l\x1b[37;40m\x1b[2;3H${line}\x1b[0m`);
  }
  start.stillLoading = () => {
    if (loading) term.write(`\x1b[37;40m\x1b[2;3H${start.kStillLoading}\x1b[0m`);
  };

  // The notice stays until the program writes or says its first words, and goes in the same
  // task, so that no frame shows the blank screen between them.
  function endLoading() {
    if (!loading) return;
    loading = false;
    term.reset();
  }

  function showFailure(text) {
    start.failed = true;
    loading = false;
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

  // zan.wasm fetched, compiled and started here rather than by emscripten, so that each way it
  // can fail gets words of its own. The compiling starts before anything else (a failure is
  // reported once the program is to start); null where the page cannot start at all. A copy
  // that does not compile is asked for once more of the server itself, past the service worker
  // and the browser's cache (a response cut short on the way may be kept in either), and then
  // the page gives up.
  function startCompiling() {
    if (startingFailure() !== null) return null;
    const compileFetched = async (init) => {
      let response;
      try {
        response = await fetch('zan.wasm', { credentials: 'same-origin', ...init });
      } catch (error) {
        throw new Error(`zan.wasm, the game's program, cannot be fetched (${error.message})`);
      }
      if (!response.ok) {
        throw new Error(`zan.wasm, the game's program, is missing on the server ` +
                        `(HTTP ${response.status})`);
      }
      try {
        // Streaming needs the server to say application/wasm; not every static host does.
        return response.headers.get('Content-Type') === 'application/wasm'
                   ? await WebAssembly.compileStreaming(response)
                   : await WebAssembly.compile(await response.arrayBuffer());
      } catch (error) {
        const damaged = new Error(`zan.wasm, the game's program, is damaged: ${error.message}`);
        damaged.damaged = true;
        throw damaged;
      }
    };
    const compiled = compileFetched({}).catch((error) => {
      if (!error.damaged) throw error;
      return compileFetched({ cache: 'reload' });
    });
    compiled.catch(() => {});  // said on the screen by instantiateWasm
    return compiled;
  }

  function instantiateWasm(imports, receive) {
    (async () => {
      const module = await compiling;
      let instance;
      try {
        instance = await WebAssembly.instantiate(module, imports);
      } catch (error) {
        if (error instanceof WebAssembly.LinkError) {
          throw new Error(`zan.wasm does not belong with this zan.js (files of two builds?): ` +
                          error.message);
        }
        throw new Error(`zan.wasm, the game's program, is damaged: ${error.message}`);
      }
      receive(instance, module);
    })().catch((error) => showFailure(error.message));
    return {};
  }

  function loadProgram() {
    const script = document.createElement('script');
    script.src = 'zan.js';
    // index.html's start watch names it on the screen if it does not load.
    script.dataset.what = 'the start of the game\'s program';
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
  // Until the title is on the screen keys are dropped: a key pressed while the page loads
  // would otherwise dismiss the title before anyone saw it.
  let keysTaken = false;
  function typed(bytes) {
    if (!keysTaken) return;
    if (bytes.length > 0) queued.push(bytes);
    if (wake !== null) wake();
  }
  // Text that reaches the terminal as input rather than as a paste event is a paste all the
  // same where it is longer than a line or holds a line end after other text: a phone's
  // keyboard, its clipboard chips and dictation insert their text so. Shorter text is typed as
  // keys ('y' at a question still answers it).
  const kPasteLongest = kCols;
  const kLineEndAfterText = /[^\x00-\x1f\x7f][\r\n]/;
  const isPaste = (text) => text.length > kPasteLongest || kLineEndAfterText.test(text);
  term.onData((text) => {
    if (isPaste(text)) takePaste(text);
    else typed(encoder.encode(text));
  });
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
      if (timeoutMs < 0) waitingForKey();
      wake = take;
      if (timeoutMs >= 0) timer = setTimeout(take, timeoutMs);
    });
  }

  // A paste is text for the line being read, as on the terminal: up to its first line end and
  // at most a line's width, with no control codes; the rest is dropped, and at a read of one key
  // the whole paste. A paste event is taken here, before xterm.js, which would hand over the
  // whole text however large, and the program would chew on it for minutes. Only the start of
  // the text is looked at, so that megabytes cost no more than a line.
  function takePaste(text) {
    if (!keysTaken) return;
    const head = text.slice(0, 4 * kPasteLongest);
    const end = head.search(/[\r\n]/);
    const first = head.slice(0, Math.min(end < 0 ? head.length : end, 2 * kPasteLongest));
    const line = Array.from(first.replace(/\t/g, ' ').replace(/[\x00-\x1f\x7f]/g, ''))
                     .slice(0, kPasteLongest).join('');
    pasted = line === '' ? null : encoder.encode(line);
    if (wake !== null) wake();
  }
  window.addEventListener('paste', (event) => {
    if (!term.element || !term.element.contains(event.target)) return;
    event.preventDefault();
    event.stopImmediatePropagation();
    takePaste(event.clipboardData ? event.clipboardData.getData('text/plain') : '');
  }, true);
  // Inserted text is taken before the browser puts it into the terminal's textarea, where
  // ten megabytes would take seconds of editing, and before it is split at its line ends into
  // one input event a line.
  // (`data` is read once: ten megabytes read three times took tens of milliseconds.)
  term.textarea.addEventListener('beforeinput', (event) => {
    if (event.isComposing) return;
    const text = event.data;
    if (typeof text !== 'string' || !isPaste(text)) return;
    event.preventDefault();
    takePaste(text);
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

  // ---- The renderer --------------------------------------------------------------------
  // xterm.js's WebGL renderer draws the block, box and shade characters as shapes that fill
  // their cells to the device pixel; the DOM renderer draws them as font glyphs, which leave
  // seams between rows at most scales. The DOM renderer stays where WebGL is missing, and
  // takes over the moment the WebGL context is lost: the addon itself would wait 3 s for the
  // context to come back, with the screen black meanwhile.
  function useWebglRenderer(terminal) {
    const shown = (name) => {
      screen.dataset.renderer = name;
      return name;
    };
    if (typeof WebglAddon === 'undefined') return shown('dom');
    try {
      const addon = new WebglAddon.WebglAddon();
      let lost = false;
      const takeOver = () => {
        if (lost) return;
        lost = true;
        addon.dispose();
        shown('dom');
        fitScreen(true);
        drawNow(terminal);
      };
      addon.onContextLoss(takeOver);
      terminal.loadAddon(addon);
      terminal.element.querySelector('.xterm-screen canvas:not(.xterm-link-layer)')
        ?.addEventListener('webglcontextlost', takeOver);
      keepCanvasExact(terminal);
      return shown('webgl');
    } catch {
      return shown('dom');
    }
  }

  // xterm.js draws ░ ▒ ▓ by filling the cell with a small repeating pattern, ░'s four pixels
  // wide and ▓'s four tall, which shows a seam at every edge of a cell that four pixels do not
  // divide. The cells here are an even number of device pixels each way (cellOf), and the
  // patterns, as xterm.js makes them, are swapped for ones of two by two pixels in the same
  // colour, 25, 50 and 75 % lit, which continue from cell to cell.
  function evenShadePatterns() {
    const kShades = [
      { xterm: '1000,0000,0010,0000', even: ['10', '00'] },
      { xterm: '10,00,01,00', even: ['10', '01'] },
      { xterm: '01,11,10,11', even: ['01', '11'] },
    ];
    const made = new Map();
    const evenOf = (image) => {
      if (!(image instanceof HTMLCanvasElement) || image.height !== 4 ||
          (image.width !== 4 && image.width !== 2)) {
        return image;
      }
      const context = image.getContext('2d');
      if (context === null) return image;
      const { data } = context.getImageData(0, 0, image.width, image.height);
      const rows = [];
      let colour = null;
      for (let y = 0; y < image.height; ++y) {
        let row = '';
        for (let x = 0; x < image.width; ++x) {
          const at = 4 * (y * image.width + x);
          row += data[at + 3] > 0 ? '1' : '0';
          if (data[at + 3] > 0 && colour === null) colour = data.slice(at, at + 4);
        }
        rows.push(row);
      }
      const shade = kShades.find((s) => s.xterm === rows.join());
      if (shade === undefined || colour === null) return image;
      const key = `${shade.xterm}/${colour.join()}`;
      if (!made.has(key)) {
        const canvas = document.createElement('canvas');
        canvas.width = 2;
        canvas.height = 2;
        const draw = canvas.getContext('2d');
        const pixels = draw.createImageData(2, 2);
        shade.even.forEach((row, y) => [...row].forEach((lit, x) => {
          if (lit === '1') pixels.data.set(colour, 4 * (2 * y + x));
        }));
        draw.putImageData(pixels, 0, 0);
        made.set(key, canvas);
      }
      return made.get(key);
    };
    for (const type of [window.CanvasRenderingContext2D, window.OffscreenCanvasRenderingContext2D]) {
      if (typeof type !== 'function') continue;
      const createPattern = type.prototype.createPattern;
      type.prototype.createPattern = function (image, repetition) {
        return createPattern.call(this, evenOf(image), repetition);
      };
    }
  }

  // Every row drawn by the renderer in this task, not at the next animation frame: xterm.js has
  // no public call for it, so its render service is asked directly where it is there.
  function drawNow(terminal) {
    const service = terminal._core?._renderService;
    if (typeof service?._renderRows === 'function') service._renderRows(0, terminal.rows - 1);
    else terminal.refresh(0, terminal.rows - 1);
  }

  // The renderer sizes its canvas to the device pixels the browser reports for it, which
  // some browsers get wrong at fractional scales (chromium's emulated ones report CSS pixels):
  // the canvas then holds fewer pixels than are drawn, cut off and stretched. Its size is put
  // back to the screen's own, after the renderer's observer has run (observers run in the
  // order they were made).
  function keepCanvasExact(terminal) {
    const canvas = terminal.element.querySelector('.xterm-screen canvas:not(.xterm-link-layer)');
    if (canvas === null) return;
    new ResizeObserver(() => {
      const dpr = window.devicePixelRatio || 1;
      const width = Math.round(parseFloat(canvas.style.width) * dpr);
      const height = Math.round(parseFloat(canvas.style.height) * dpr);
      if (!(width > 0 && height > 0) || (canvas.width === width && canvas.height === height)) return;
      canvas.width = width;
      canvas.height = height;
      terminal.refresh(0, terminal.rows - 1);
    }).observe(canvas);
  }

  // ---- The screen in the window -----------------------------------------------------------
  // The 80x25 screen is as large as the stage (the window less the notes below) allows and in
  // its middle, on every resize and change of zoom. The renderer makes each cell a whole number
  // of device pixels; the screen is put on whole device pixels too, else the browser would
  // resample it and blur every edge.
  let fitScreen = () => {};

  // The room for the screen on the stage, its border and the grid it is placed on.
  function stageRoom() {
    const dpr = window.devicePixelRatio || 1;
    // Positions go on a grid of whole device pixels that layout can hold exactly: it counts
    // in 1/64 CSS pixel, so at a scale of 1.25 only every fourth CSS pixel is on both.
    let grid = 1 / dpr;
    for (let k = 1; k <= 64 * dpr; ++k) {
      if (Math.abs((k / dpr) * 64 - Math.round((k / dpr) * 64)) < 1e-6) {
        grid = k / dpr;
        break;
      }
    }
    const snap = (value) => Math.round(value / grid) * grid;
    const border = Math.max(grid, snap(4));
    const room = stage.getBoundingClientRect();
    return { dpr, snap, border, room, width: room.width - 2 * border,
             height: room.height - 2 * border };
  }

  // The cell grows with the font size in steps of whole device pixels: the largest size whose
  // screen fits, found by halving, to a sixteenth of a device pixel. The halving measures the
  // font as xterm.js does (the advance and the font box of a W) rather than resizing the
  // terminal each time: each new size makes its renderer draw its glyphs anew. It starts near
  // the size one measurement predicts (the metrics grow about in proportion with the size), and
  // from the whole range only where that guess does not bracket the answer.
  // Each cell is an even number of device pixels wide and tall, a pixel of spacing added where
  // the font's own is odd: a half block then ends on a whole pixel, and the shade patterns (two
  // pixels each way) continue from one cell into the next. xterm.js adds `letterSpacing` device
  // pixels to the width, and makes the height the font's times `lineHeight`, rounded down.
  function cellOf(size, dpr) {
    measure.font = `${size}px ${kFontFamily}`;
    const w = measure.measureText('W');
    const charWidth = Math.floor(w.width * dpr);
    const charHeight = Math.ceil((w.fontBoundingBoxAscent + w.fontBoundingBoxDescent) * dpr);
    const letterSpacing = charWidth % 2;
    const extraRow = charHeight % 2;
    return {
      width: (charWidth + letterSpacing) / dpr,
      height: (charHeight + extraRow) / dpr,
      letterSpacing,
      lineHeight: extraRow === 0 || charHeight <= 0 ? 1 : (charHeight + 1.5) / charHeight,
      metrics: w,
    };
  }
  function fittedFontSize({ dpr, width: roomWidth, height: roomHeight }) {
    if (roomWidth <= 0 || roomHeight <= 0) return { size: 16, letterSpacing: 0, lineHeight: 1 };
    // The terminal is made at the size found for its room, and the first fitting asks again.
    const key = `${roomWidth}x${roomHeight}@${dpr}`;
    if (key === lastFitted.key) return lastFitted.fit;
    const predictedFits = (size) => {
      const cell = cellOf(size, dpr);
      return kCols * cell.width <= roomWidth && kRows * cell.height <= roomHeight;
    };
    const kReference = 100;
    const w = cellOf(kReference, dpr).metrics;
    const guess = kReference * Math.min(roomWidth / (kCols * w.width), roomHeight /
                                        (kRows * (w.fontBoundingBoxAscent + w.fontBoundingBoxDescent)));
    let low = Math.max(2, guess * 0.9);
    let high = Math.min(400, guess * 1.1);
    if (!(low < high) || !predictedFits(low) || predictedFits(high)) {
      low = 2;
      high = 400;
    }
    while (high - low > 1 / (16 * dpr)) {
      const middle = (low + high) / 2;
      if (predictedFits(middle)) low = middle;
      else high = middle;
    }
    const cell = cellOf(low, dpr);
    lastFitted = { key, fit: { size: low, letterSpacing: cell.letterSpacing, lineHeight: cell.lineHeight } };
    return lastFitted.fit;
  }

  function fitScreenToWindow(terminal, element) {
    const screenSize = () => {
      const canvas = terminal.element.querySelector('.xterm-screen');
      return { width: parseFloat(canvas.style.width) || 0, height: parseFloat(canvas.style.height) || 0 };
    };
    let fitted = '';
    fitScreen = (again = false) => {
      const placing = stageRoom();
      const { dpr, snap, border, room, width: roomWidth, height: roomHeight } = placing;
      const key = `${roomWidth}x${roomHeight}@${dpr}`;
      if ((key === fitted && !again) || roomWidth <= 0 || roomHeight <= 0) return;
      fitted = key;
      const fits = (size) => {
        terminal.options.fontSize = size;
        const { width, height } = screenSize();
        return width <= roomWidth && height <= roomHeight;
      };
      const fit = fittedFontSize(placing);
      // The DOM renderer's cells are as wide as the font's letters, not whole device pixels:
      // no spacing for it.
      const webgl = screen.dataset.renderer === 'webgl';
      terminal.options.letterSpacing = webgl ? fit.letterSpacing : 0;
      terminal.options.lineHeight = webgl ? fit.lineHeight : 1;
      let low = fit.size;
      // Where the renderer measures otherwise (the DOM one), smaller steps until it fits.
      for (let tries = 0; !fits(low) && tries < 64 && low > 2; ++tries) low -= 1 / (4 * dpr);
      // The WebGL renderer gives its canvas a size in whole CSS pixels, which is not a whole
      // number of device pixels a cell at every scale (80 cells of 14 at a scale of 3 make
      // 373.33): the browser would stretch the screen by a pixel. Its size is the device
      // pixels drawn, exactly.
      const canvas = terminal.element.querySelector('.xterm-screen canvas:not(.xterm-link-layer)');
      if (canvas !== null && screen.dataset.renderer === 'webgl') {
        for (const element of [canvas, terminal.element.querySelector('.xterm-screen')]) {
          element.style.width = `${canvas.width / dpr}px`;
          element.style.height = `${canvas.height / dpr}px`;
        }
      }
      const { width, height } = screenSize();
      element.style.padding = `${border}px`;
      element.style.left = `${snap((room.width - width) / 2 - border)}px`;
      element.style.top = `${snap((room.height - height) / 2 - border)}px`;
    };
    new ResizeObserver(() => fitScreen()).observe(stage);
    // A change of zoom changes the device pixel ratio, which a resize does not always show.
    const watchRatio = () => {
      window.matchMedia(`(resolution: ${window.devicePixelRatio}dppx)`)
        .addEventListener('change', () => {
          fitScreen();
          watchRatio();
        }, { once: true });
    };
    watchRatio();
    window.addEventListener('resize', () => fitScreen());
    fitScreen();
  }
  useWebglRenderer(term);
  fitScreenToWindow(term, screen);

  // ---- Recordings ----------------------------------------------------------------------------
  // A recording (a file chosen, one dropped on the screen, or ?cast=PATH of this site) plays in
  // zan_player.js over the screen; it and xterm.js's serialize addon are loaded only then.
  let player = null;
  const loadScript = (src) => new Promise((resolve, reject) => {
    const script = document.createElement('script');
    script.src = src;
    script.onload = resolve;
    script.onerror = () => reject(new Error(`${src} cannot be loaded`));
    document.body.appendChild(script);
  });
  const playing = () => document.body.classList.contains('playing');
  function openRecording(source) {
    player ??= loadScript('addon-serialize.js').then(() => loadScript('zan_player.js'));
    player.then(() => window.zanPlayer.open(source, { screen, game: term, tell }), (error) => {
      player = null;
      tell(`The recording is not opened: ${error.message}.`);
    });
  }
  // What each zanplay was given from outside, from its start: its seed, KEYS.ZAN, and each
  // answer to the program's clock and input (a number, bytes). "Save recording" has
  // zan_recorder.js, loaded only then, play the game again from it through the recording
  // console, as zanplay --record records a game.
  let game = null;
  let recorder = null;
  const given = (answer) => {
    game?.given.push(answer);
    return answer;
  };
  function gameStarts(seed) {
    const keys = `${kStorageDir}/KEYS.ZAN`;
    game = { seed, keys: Module.FS.analyzePath(keys).exists ? Module.FS.readFile(keys) : null,
             given: [] };
  }
  function saveRecording() {
    if (game === null) return tell('The game has not started: there is no recording yet.');
    recorder ??= loadScript('zan_recorder.js');
    recorder.then(() => window.zanRecorder.save(game, options.args, kStorageDir)).then(
        (proof) => {
          if (proof) tell(`The recording's proof: ${proof}`);
          term.focus();
        }, (error) => {
          recorder = null;
          tell(`The recording is not saved: ${error.message}.`);
        });
  }
  function attachRecordings() {
    document.getElementById('save-cast').addEventListener('click', saveRecording);
    const input = document.getElementById('cast-input');
    document.getElementById('open-cast').addEventListener('click', () => input.click());
    input.addEventListener('change', () => {
      const file = input.files[0];
      input.value = '';
      if (file) openRecording({ file });
    });
    // A recording dropped on the screen is played; any other file goes on to the Load.
    screen.addEventListener('drop', (event) => {
      const file = [...(event.dataTransfer?.files ?? [])].find((dropped) => /\.cast$/i.test(dropped.name));
      if (!file) return;
      event.preventDefault();
      event.stopPropagation();
      openRecording({ file });
    });
    if (options.page.cast !== undefined) openRecording({ cast: options.page.cast });
  }

  // ---- Waiting for a key ------------------------------------------------------------------
  // Called each time the program waits for a key with none typed. The first wait follows the
  // title: once it is painted keys are taken. Each wait refreshes the key strip's labels.
  let waits = 0;
  const kFrameAtLatestMs = 500;
  function waitingForKey() {
    ++waits;
    // write('') calls back once everything written before it is parsed; the frame after that
    // has painted it.
    term.write('', () => {
      if (!keysTaken) {
        const take = () => {
          if (keysTaken) return;
          keysTaken = true;
          screen.dataset.keys = 'taken';
          document.removeEventListener('visibilitychange', takeIfHidden);
        };
        // A page in a hidden tab paints nothing and gets no keys from a person: it need not
        // wait for a frame it will not have until it is shown. That holds too for a tab hidden
        // after the frame was asked for (its frame then never comes while it is hidden).
        const takeIfHidden = () => {
          if (document.visibilityState === 'hidden') take();
        };
        if (document.visibilityState === 'hidden') take();
        else {
          document.addEventListener('visibilitychange', takeIfHidden);
          requestAnimationFrame(take);
          // A browser may hold back a shown tab's frames (one behind another window, one on a
          // busy machine): the title is written by now, and the keys are taken all the same.
          setTimeout(take, kFrameAtLatestMs);
        }
      }
      showKeyTexts();
    });
  }

  // ---- The end -------------------------------------------------------------------------------
  // Once the program has ended (Q, or an option of the address it refused) the screen says so
  // over what it showed last, with a "Play again" button. Where zanplay refused an option its
  // words go there too, with a link to this address without that option, which the button
  // opens: this address would only be refused again. Everything from the address goes in as
  // text (textContent, href), never as markup.
  let ended = false;
  function showEnd(words, option) {
    ended = true;
    showFocus();
    const panel = document.createElement('div');
    panel.id = 'ended';
    const line = (text) => {
      const element = document.createElement('p');
      element.textContent = text;
      panel.appendChild(element);
      return element;
    };
    let again = null;
    if (words !== '') line(words);
    if (option !== '') {
      const address = new URL(location.href);
      address.searchParams.delete(option);
      again = address.href;
      const link = document.createElement('a');
      link.id = 'without-option';
      link.href = again;
      link.textContent = again;
      line(`Without ${option}: `).appendChild(link);
    }
    line('The game has ended.');
    const button = document.createElement('button');
    button.type = 'button';
    button.id = 'play-again';
    button.textContent = 'Play again';
    button.addEventListener('click', () => {
      if (again === null) location.reload();
      else location.assign(again);
    });
    panel.appendChild(button);
    screen.appendChild(panel);
    button.focus();
  }

  // ---- Focus --------------------------------------------------------------------------------
  // Without the focus the terminal takes no keys: a notice over the screen says so, a click or
  // tap on the screen gives the focus back, and so does a key pressed anywhere on the page,
  // which then goes to the game as if the terminal had had the focus.
  const notice = document.getElementById('focus-notice');
  const textarea = term.textarea;
  const showFocus = () => {
    notice.hidden = ended || document.activeElement === textarea;
  };
  textarea.addEventListener('focus', showFocus);
  textarea.addEventListener('blur', showFocus);
  document.getElementById('stage').addEventListener('click', () => term.focus());
  const ownKeys = (target) => target instanceof Element &&
    target.closest('input, textarea, select, button, [contenteditable]') !== null;
  window.addEventListener('keydown', (event) => {
    if (event.target === textarea || ownKeys(event.target) || playing()) return;
    if (event.ctrlKey || event.metaKey || event.key === 'Tab' ||
        ['Shift', 'Control', 'Alt', 'Meta', 'AltGraph', 'CapsLock'].includes(event.key)) return;
    term.focus();
    // The terminal hears the key as its own keydown; a key it handles there is done, and one
    // that it leaves to the keypress that follows gets there since the focus has moved.
    const copy = new KeyboardEvent('keydown', {
      key: event.key, code: event.code, location: event.location, repeat: event.repeat,
      altKey: event.altKey, shiftKey: event.shiftKey, bubbles: true, cancelable: true,
    });
    for (const name of ['keyCode', 'which', 'charCode']) {
      Object.defineProperty(copy, name, { value: event[name] });
    }
    textarea.dispatchEvent(copy);
    if (copy.defaultPrevented) event.preventDefault();
  });
  showFocus();

  // ---- Option+digit on a Mac -------------------------------------------------------------------
  // Elsewhere Alt+digit reaches the program as Esc and the digit, which it takes for the
  // function key. On a Mac Option+digit types a character of the layout instead: where that is
  // not ASCII (a US Mac's ¡ ™ £ ...) the key's text is typed as elsewhere; where it is (a German
  // Mac's [ ] | { }) the character is, since it is the only way to type it.
  const onMac = /mac/i.test(navigator.userAgentData?.platform ?? navigator.platform ?? '');
  if (onMac) {
    document.getElementById('alt-keys').textContent =
      'Option+1 ... Option+0, where Option and the digit give no ASCII character';
  }
  function typeOptionDigit(event) {
    if (!onMac || event.type !== 'keydown' || !event.altKey || event.ctrlKey || event.metaKey) {
      return true;
    }
    const digit = /^Digit([0-9])$/.exec(event.code);
    if (digit === null) return true;
    if (event.key.length === 1 && event.key.charCodeAt(0) < 0x80) return true;
    event.preventDefault();
    typed(encoder.encode('\x1b' + digit[1]));
    return false;
  }

  // ---- The key strip (touch screens) ------------------------------------------------------------
  // A phone's keyboard has no Esc, no function keys and no Alt: the strip under the screen has
  // them, each typing what the key types in a terminal. Its buttons take no focus, so that a
  // tap on one leaves the system keyboard as it is.
  const strip = document.getElementById('keystrip');
  const touchScreen = navigator.maxTouchPoints > 0 || window.matchMedia('(pointer: coarse)').matches;
  const functionKeyBytes = ['\x1bOP', '\x1bOQ', '\x1bOR', '\x1bOS', '\x1b[15~', '\x1b[17~',
                            '\x1b[18~', '\x1b[19~', '\x1b[20~', '\x1b[21~'];
  const functionKeyTexts = [];
  if (touchScreen) {
    const add = (key, bytes) => {
      const button = document.createElement('button');
      button.type = 'button';
      button.dataset.key = key;
      button.textContent = key;
      button.addEventListener('mousedown', (event) => event.preventDefault());
      button.addEventListener('click', () => typed(encoder.encode(bytes)));
      strip.appendChild(button);
      return button;
    };
    add('Esc', '\x1b');
    functionKeyBytes.forEach((bytes, n) => {
      functionKeyTexts.push(add(`F${n + 1}`, bytes));
    });
    add('Y', 'Y');
    add('N', 'N');
    add('Enter', '\r');
    add('Backspace', '\x7f');
    strip.hidden = false;
    document.body.classList.add('touch');
  }

  // The labels show the texts the function keys type in this tab: those the program put in
  // force at the last title or key editor (none before the first title), in code page 437. Once
  // another tab or a Load has changed KEYS.ZAN, a key whose text in the file differs shows both,
  // as "F1 LOOK → AAA at the next title", until the program loads the file again.
  const kHighHalf = 'ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟' +
                    '╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0';
  const fromCodePage = (bytes) =>
    Array.from(bytes, (b) => (b < 0x80 ? String.fromCharCode(b) : kHighHalf[b - 0x80])).join('');
  let textsInForce = null;  // the ten texts the keys type, as the program last said
  let keysFileChanged = false;  // KEYS.ZAN changed by another tab or a Load since
  function fileKeyTexts() {
    try {
      return fromCodePage(Module.FS.readFile(`${kStorageDir}/KEYS.ZAN`)).split('\r\n');
    } catch {
      return null;
    }
  }
  function showKeyTexts() {
    if (functionKeyTexts.length === 0) return;
    const inForce = textsInForce;
    const inFile = inForce !== null && keysFileChanged ? fileKeyTexts() : null;
    if (inFile !== null && inForce.every((text, n) => text === (inFile[n] ?? ''))) {
      keysFileChanged = false;
    }
    functionKeyTexts.forEach((button, n) => {
      const key = `F${n + 1}`;
      const text = inForce === null ? '' : inForce[n];
      let label = text === '' ? key : `${key} ${text}`;
      if (keysFileChanged && inFile !== null && text !== (inFile[n] ?? '')) {
        label += ` → ${inFile[n] ?? ''} at the next title`;
      }
      if (button.textContent !== label) button.textContent = label;
      button.classList.toggle('pending', label.endsWith(' at the next title'));
    });
  }
  function keyTexts(texts) {
    textsInForce = texts.map(fromCodePage);
    showKeyTexts();
  }
  window.addEventListener('zanfilechange', (event) => {
    if (event.detail?.name !== 'KEYS.ZAN') return;
    keysFileChanged = true;
    showKeyTexts();
  });

  // ---- The notes in a short window -------------------------------------------------------------
  // Under 500 CSS pixels of height the notes below the screen (the file buttons, the help, the
  // notices, the reader's box) fold behind the "?" button, which opens them over the stage, so
  // that the screen keeps its size whether they are open or not.
  const notes = document.getElementById('notes');
  const notesToggle = document.getElementById('notes-toggle');
  const shortWindow = window.matchMedia('(max-height: 499.98px)');
  function showNotes(open) {
    document.body.classList.toggle('notes-open', open);
    notesToggle.setAttribute('aria-expanded', String(open));
    placeNotes();
    if (!open) term.focus();
  }
  function placeNotes() {
    if (!document.body.classList.contains('notes-open') || !shortWindow.matches) {
      notes.style.removeProperty('left');
      notes.style.removeProperty('top');
      notes.style.removeProperty('width');
      notes.style.removeProperty('height');
      return;
    }
    const room = stage.getBoundingClientRect();
    notes.style.left = `${room.left}px`;
    notes.style.top = `${room.top}px`;
    notes.style.width = `${room.width}px`;
    notes.style.height = `${room.height}px`;
  }
  notesToggle.addEventListener('click', () =>
    showNotes(!document.body.classList.contains('notes-open')));
  new ResizeObserver(placeNotes).observe(stage);
  shortWindow.addEventListener('change', placeNotes);

  // ---- A screen reader ------------------------------------------------------------------------
  // With ?reader or the toggle (kept in the browser's storage) xterm.js keeps its rows for a
  // screen reader to move through, and the game's narration goes to a live region: what the
  // routines showed since the last wait for a key, in words, and the question, one message a
  // wait, each said once (the web console hands it over as the program waits). xterm.js's own
  // live region, which would read out every glyph written, shades and frames too, is silenced.
  const readerToggle = document.getElementById('reader');
  const readerLive = document.getElementById('reader-live');
  const kReaderKey = 'zan.reader';
  // The messages the live region keeps: older ones have been said.
  const kReaderMessages = 20;
  let lastSaid = [];  // the last wait's lines, said again when the reader is turned on
  function storedReader() {
    try {
      return window.localStorage.getItem(kReaderKey) === '1';
    } catch {
      return false;
    }
  }
  function setReader(on, keep) {
    readerToggle.checked = on;
    term.options.screenReaderMode = on;
    screen.querySelector('.xterm-accessibility .live-region')?.setAttribute('aria-live', 'off');
    if (!on) readerLive.replaceChildren();
    if (keep) {
      try {
        window.localStorage.setItem(kReaderKey, on ? '1' : '0');
      } catch {
        // The toggle works for this visit only.
      }
    }
  }
  function tellReader() {
    if (!readerToggle.checked || lastSaid.length === 0) return;
    const message = document.createElement('div');
    for (const text of lastSaid) {
      const line = document.createElement('div');
      line.textContent = text;
      message.appendChild(line);
    }
    readerLive.appendChild(message);
    while (readerLive.childElementCount > kReaderMessages) readerLive.firstElementChild.remove();
  }
  // The narration of one wait, a line at a time in code page 437, the last ending the message.
  let saying = [];
  function say(text, last) {
    saying.push(fromCodePage(text));
    if (!last) return;
    lastSaid = saying;
    saying = [];
    tellReader();
  }
  readerToggle.addEventListener('change', () => {
    setReader(readerToggle.checked, true);
    tellReader();
  });
  // The address's reader=, where given, rules for this visit; the toggle's choice is kept.
  const readerAsked = options.page.reader;
  const readerOn = ['', '1', 'true'].includes(readerAsked) ||
                   (!['0', 'false'].includes(readerAsked) && storedReader());
  if (readerAsked !== undefined && !['', '1', 'true', '0', 'false'].includes(readerAsked)) {
    tell(`reader=${readerAsked} is not an option value (reader, reader=true or reader=false); ` +
         'the reader is as the box below says.');
  }
  setReader(readerOn, false);

  window.zanTerm = term;
  const failed = startingFailure();
  if (failed !== null) {
    showFailure(failed);
    return;
  }
  showLoading();
  window.zanFiles.attach(tell, () => term.focus());
  attachRecordings();
  window.Module = {
    arguments: options.args,
    // The stored files are read while zan.wasm is instantiated, not after.
    preInit: [keepFilesInBrowser],
    instantiateWasm,
    onRuntimeInitialized: () => {
      programStarted = true;
    },
    onAbort: (what) => {
      if (!programStarted) {
        showFailure(`${what}.`);
        return;
      }
      showFailure(`The game stopped: ${what}.`);
      showEnd(`The game stopped: ${what}.`, '');
    },
    print: (text) => {
      endLoading();
      tell(text);
    },
    // emscripten's own words on a failed start repeat what the screen says in plainer words.
    printErr: (text) => (programStarted ? tell(text) : console.warn(text)),
    zanPage: {
      write: (bytes) => {
        endLoading();
        term.write(bytes);
      },
      read: (room, timeoutMs, lineRead) => read(room, timeoutMs, lineRead).then((bytes) => {
        given(bytes.slice());  // a copy of its own size, not of the room's
        return bytes;
      }),
      now: () => given(performance.now() * 1000),
      gameStarts,
      sleep: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
      clear: () => term.reset(),
      tell: (text) => {
        endLoading();
        tell(text);
      },
      refreshFiles: () => window.zanStorage.refresh(),
      ended: (words, option) => {
        endLoading();
        showEnd(words, option);
      },
      readingFile: (name) => window.zanStorage.readingFile(name),
      keyTexts,
      say,
    },
  };
})();
