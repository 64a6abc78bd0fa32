// The page's player of recordings (asciicast version 2: a header line, then [time, code, text]
// lines, "o" for what the program wrote, "i" for a key, "m" for a marker). zan_page.js loads it,
// with xterm.js's serialize addon, only when a recording is opened, and calls
// window.zanPlayer.open. The recording plays on a terminal of its own laid over the game's
// screen, at the same size: what the recording wrote goes there and nowhere else, and that
// terminal has no input, no links, no clipboard and no title. Every kKeepEvery events the
// state of its screen is kept, so that a seek rebuilds from the nearest kept screen at or
// before the place sought, not from the start.
'use strict';

(function () {
  const kRows = 25;
  const kCols = 80;
  const kVersion = 2;
  const kMaxBytes = 64 * 1024 * 1024;
  const kKeepEvery = 16;
  // What puts the screen back as a terminal starts, before a kept screen is written on it: the
  // main screen, a soft reset (modes, the margins, the character sets, the attributes), the
  // screen erased, the cursor home.
  const kRestart = '\x1b[?1049l\x1b[!p\x1b[0m\x1b[2J\x1b[H';
  const kSpeeds = [0.25, 0.5, 1, 2, 4, 8, 16];

  // A recording refused: `line` (from 1) is where, or 0 for the whole file.
  class Refused extends Error {
    constructor(line, text) {
      super(line > 0 ? `line ${line}: ${text}` : text);
    }
  }

  // The recording in `text`: { header, events: [{ time, code, data, line }], markers (indexes
  // of the "m" events), endsAt: the line a cut-short file ends in, or 0 }. Throws Refused.
  function parse(text) {
    const lines = text.split('\n');
    let header;
    try {
      header = JSON.parse(lines[0]);
    } catch {
      throw new Refused(1, 'not JSON, so not a recording\'s header');
    }
    if (header === null || typeof header !== 'object' || Array.isArray(header) ||
        typeof header.version !== 'number') {
      throw new Refused(1, 'not an asciicast header (no version)');
    }
    if (header.version > kVersion) {
      throw new Refused(1, `asciicast version ${header.version} is newer than this page plays ` +
                           `(version ${kVersion})`);
    }
    if (header.version !== kVersion) {
      throw new Refused(1, `asciicast version ${header.version}: this page plays version ${kVersion}`);
    }
    // The last line that holds anything: a line after it that fails to parse is a file cut
    // short, played to the event before it.
    let last = lines.length - 1;
    while (last > 0 && lines[last].trim() === '') --last;
    const events = [];
    const markers = [];
    let endsAt = 0;
    let before = 0;
    for (let n = 1; n <= last; ++n) {
      if (lines[n].trim() === '') continue;
      let event;
      try {
        event = JSON.parse(lines[n]);
      } catch {
        if (n === last) {
          endsAt = n + 1;
          break;
        }
        throw new Refused(n + 1, 'not JSON');
      }
      if (!Array.isArray(event) || event.length < 3 || typeof event[0] !== 'number' ||
          !Number.isFinite(event[0]) || typeof event[1] !== 'string' ||
          typeof event[2] !== 'string') {
        throw new Refused(n + 1, 'not an event ([time, code, text])');
      }
      if (event[0] < before) {
        throw new Refused(n + 1, `its time ${event[0]} comes before the line before's (${before})`);
      }
      before = event[0];
      // Other codes ("r", a resize) change nothing on a screen of a fixed size.
      if (event[1] !== 'o' && event[1] !== 'i' && event[1] !== 'm') continue;
      if (event[1] === 'm') markers.push(events.length);
      events.push({ time: event[0], code: event[1], data: event[2], line: n + 1 });
    }
    return { header, events, markers, endsAt };
  }

  // The recording `source` names ({ file }, or { cast }: the address's ?cast=), as { name, url }
  // for an address, which must be of this site (the address may come from anyone), or { name,
  // file }; null, with the line said, for an address of another site.
  function named(source, tell) {
    if (source.file) return { name: source.file.name, file: source.file };
    let address = null;
    try {
      address = new URL(source.cast, location.href);
    } catch {
      // Not an address at all.
    }
    if (address === null || address.origin !== location.origin) {
      tell(`?cast=${source.cast} is not opened: a recording must be a file of this site.`);
      return null;
    }
    let name = address.pathname.split('/').pop();
    try {
      name = decodeURIComponent(name);
    } catch {
      // Shown as it is in the address.
    }
    return { name: name || source.cast, url: address.href };
  }

  // The bytes of `source` ({ file } or { url }, an address of this site),
  // never more than kMaxBytes: a larger file is refused before any of it is parsed.
  async function fetchBytes(source) {
    const tooLarge = (size) => new Refused(0, `${size} bytes, over the 64 MB a recording may ` +
                                               'have: not opened');
    if (source.file) {
      if (source.file.size > kMaxBytes) throw tooLarge(source.file.size);
      return new Uint8Array(await source.file.arrayBuffer());
    }
    const response = await fetch(source.url, { credentials: 'same-origin' });
    // A file of this site that redirects to another site's is not this site's.
    if (new URL(response.url).origin !== location.origin) {
      throw new Refused(0, 'the site sent it on to another site');
    }
    if (!response.ok) throw new Refused(0, `the site answered HTTP ${response.status}`);
    const declared = Number(response.headers.get('Content-Length'));
    if (declared > kMaxBytes) throw tooLarge(declared);
    const reader = response.body.getReader();
    const parts = [];
    let size = 0;
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      size += value.length;
      if (size > kMaxBytes) {
        reader.cancel();
        throw new Refused(0, 'over the 64 MB a recording may have: not opened');
      }
      parts.push(value);
    }
    const bytes = new Uint8Array(size);
    let at = 0;
    for (const part of parts) {
      bytes.set(part, at);
      at += part.length;
    }
    return bytes;
  }

  // A terminal for a recording's screen: no input, and the sequences that would reach outside
  // it (links, the clipboard, the title, colour changes) taken and dropped.
  function quietTerminal(options) {
    const term = new Terminal({ rows: kRows, cols: kCols, scrollback: 0, disableStdin: true,
                                cursorBlink: false, allowProposedApi: true, ...options });
    for (const code of [0, 1, 2, 4, 8, 10, 11, 12, 52, 104, 110, 111, 112]) {
      term.parser.registerOscHandler(code, () => true);
    }
    return term;
  }

  function written(term, data) {
    return new Promise((resolve) => term.write(data, resolve));
  }

  // The kept screens of `events`: kept[k] is the screen after the first k * kKeepEvery events.
  async function keepScreens(events) {
    const term = quietTerminal({});
    const serializer = new SerializeAddon.SerializeAddon();
    term.loadAddon(serializer);
    const kept = [''];
    for (let from = 0; from + kKeepEvery <= events.length; from += kKeepEvery) {
      let text = '';
      for (let n = from; n < from + kKeepEvery; ++n) {
        if (events[n].code === 'o') text += events[n].data;
      }
      await written(term, text);
      kept.push(serializer.serialize({ scrollback: 0 }));
    }
    term.dispose();
    return kept;
  }

  const time = (seconds) => {
    const whole = Math.floor(seconds);
    return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, '0')}.` +
           String(Math.floor((seconds - whole) * 10));
  };

  let current = null;

  // The player open on `recording` over `screen`, with `game` the game's terminal (whose font
  // and colours it takes) and `tell` for the lines below the screen.
  function Player(recording, name, kept, { screen, game, tell }) {
    const { events, markers } = recording;
    const duration = events.length > 0 ? events[events.length - 1].time : 0;
    const style = document.createElement('style');
    style.textContent = `
      #player-screen { position: absolute; inset: 0; z-index: 12; background: #000;
                       overflow: hidden; }
      #player-screen canvas { image-rendering: pixelated; }
      body.playing #focus-notice, body.playing #ended { display: none; }
      #player-bar { display: flex; flex-wrap: wrap; gap: 4px 8px; align-items: center;
                    justify-content: center; padding: 4px 0; font: 13px sans-serif; }
      #player-bar button, #player-bar select { font: 13px sans-serif; }
      #player-seek-box { position: relative; flex: 1 1 20em; max-width: 40em; }
      #player-seek { width: 100%; margin: 0; }
      #player-ticks { position: absolute; left: 8px; right: 8px; top: 0; height: 5px;
                      pointer-events: none; }
      #player-ticks span { position: absolute; width: 2px; height: 5px; background: #e0c040; }
      #player-time { font-family: monospace; }`;
    document.head.appendChild(style);
    const box = document.createElement('div');
    box.id = 'player-screen';
    screen.appendChild(box);
    document.body.classList.add('playing');
    // Keys typed while it plays go to neither screen.
    game.blur();
    const term = quietTerminal({ fontFamily: game.options.fontFamily, theme: game.options.theme });
    // The game's screen is fitted to the stage (zan_page.js), which the bar below makes
    // shorter: each time its size changes the player takes its font size and spacing, and lies
    // within the same border.
    const copyFit = () => {
      term.options.fontSize = game.options.fontSize;
      term.options.letterSpacing = game.options.letterSpacing;
      term.options.lineHeight = game.options.lineHeight;
      box.style.padding = screen.style.padding;
    };
    copyFit();
    term.open(box);
    // Drawn as the game's screen is, by the WebGL renderer where there is one; the DOM renderer
    // where there is none, or once its context is lost.
    if (typeof WebglAddon !== 'undefined') {
      try {
        const addon = new WebglAddon.WebglAddon();
        addon.onContextLoss(() => addon.dispose());
        term.loadAddon(addon);
      } catch {
        // The DOM renderer draws it.
      }
    }
    const fitted = new ResizeObserver(() => copyFit());
    fitted.observe(game.element);

    const bar = document.createElement('div');
    bar.id = 'player-bar';
    const button = (id, text, title, act) => {
      const element = document.createElement('button');
      element.type = 'button';
      element.id = id;
      element.textContent = text;
      element.title = title;
      element.addEventListener('click', act);
      bar.appendChild(element);
      return element;
    };
    const playButton = button('player-play', 'Play', 'Play or pause', () => (playing ? pause() : play()));
    button('player-back', '◀ key', 'Back one key', () => stepKey(-1));
    button('player-forward', 'key ▶', 'Forward one key', () => stepKey(1));
    const speed = document.createElement('select');
    speed.id = 'player-speed';
    speed.title = 'Speed';
    for (const value of kSpeeds) speed.add(new Option(`${value}x`, String(value), value === 1, value === 1));
    bar.appendChild(speed);
    const seekBox = document.createElement('div');
    seekBox.id = 'player-seek-box';
    const seek = document.createElement('input');
    seek.type = 'range';
    seek.id = 'player-seek';
    seek.min = '0';
    seek.max = String(Math.round(duration * 1000));
    seek.value = '0';
    seek.setAttribute('aria-label', 'Time in the recording');
    const ticks = document.createElement('div');
    ticks.id = 'player-ticks';
    for (const n of markers) {
      const tick = document.createElement('span');
      tick.style.left = `${duration > 0 ? (events[n].time / duration) * 100 : 0}%`;
      tick.title = events[n].data;
      ticks.appendChild(tick);
    }
    seekBox.append(seek, ticks);
    bar.appendChild(seekBox);
    const clock = document.createElement('span');
    clock.id = 'player-time';
    bar.appendChild(clock);
    const markerList = document.createElement('select');
    markerList.id = 'player-markers';
    markerList.title = 'Jump to a marker';
    markerList.add(new Option(`Markers (${markers.length})`, ''));
    markers.forEach((n, k) => markerList.add(new Option(`${time(events[n].time)} ${events[n].data}`,
                                                        String(k))));
    bar.appendChild(markerList);
    button('player-close', 'Close', 'Close the recording and go back to the game', () => close());
    const below = document.getElementById('below');
    below.insertBefore(bar, below.firstChild);

    // The screen shows the first `position` events; `clockAt` is the recording's time there.
    let position = 0;
    let clockAt = 0;
    let playing = false;
    let timer = 0;
    let startedAt = 0;
    let startedClock = 0;
    let told = false;
    let closed = false;
    // The latest seek's time, from its start to the screen's being parsed (the benchmark reads it).
    let lastSeekMs = 0;
    // Seeks run one after another, in order.
    let queue = Promise.resolve();

    const show = () => {
      seek.value = String(Math.round(clockAt * 1000));
      clock.textContent = `${time(clockAt)} / ${time(duration)}`;
      playButton.textContent = playing ? 'Pause' : 'Play';
    };

    const outputOf = (from, to) => {
      let text = '';
      for (let n = from; n < to; ++n) if (events[n].code === 'o') text += events[n].data;
      return text;
    };

    // The screen after the first `target` events: written on from here where that is ahead
    // within one kept screen, else rebuilt from the kept screen at or before it.
    function goTo(target, at) {
      target = Math.max(0, Math.min(events.length, target));
      const run = async () => {
        if (closed) return;
        const began = performance.now();
        const keptIndex = Math.floor(target / kKeepEvery);
        const from = keptIndex * kKeepEvery;
        if (target >= position && (target < from + kKeepEvery && position >= from ||
                                   target - position < kKeepEvery)) {
          await written(term, outputOf(position, target));
        } else {
          await written(term, kRestart + kept[keptIndex] + outputOf(from, target));
        }
        position = target;
        clockAt = at ?? (target > 0 ? events[target - 1].time : 0);
        lastSeekMs = performance.now() - began;
        show();
        if (position === events.length) atEnd();
      };
      queue = queue.then(run);
      return queue;
    }

    function atEnd() {
      if (playing) pause();
      if (recording.endsAt > 0 && !told) {
        told = true;
        tell(`${name}: recording ends at line ${recording.endsAt}`);
      }
    }

    function tick() {
      timer = 0;
      if (!playing) return;
      const now = startedClock + ((performance.now() - startedAt) / 1000) * Number(speed.value);
      let target = position;
      while (target < events.length && events[target].time <= now) ++target;
      const done = target === events.length;
      goTo(target, done ? duration : Math.min(now, duration)).then(() => {
        if (playing) timer = setTimeout(tick, 16);
      });
    }

    function play() {
      if (position === events.length) goTo(0);
      queue.then(() => {
        playing = true;
        startedAt = performance.now();
        startedClock = clockAt;
        show();
        tick();
      });
    }

    function pause() {
      playing = false;
      clearTimeout(timer);
      timer = 0;
      show();
    }

    speed.addEventListener('change', () => {
      if (!playing) return;
      startedClock = clockAt;
      startedAt = performance.now();
    });

    // A key step stops just before the next (or the one before the last) "i" event, where the
    // program waited for it: the screen shows the question that key answered.
    function stepKey(direction) {
      pause();
      return queue.then(() => {
        let n;
        if (direction > 0) {
          n = position + 1;
          while (n < events.length && events[n].code !== 'i') ++n;
        } else {
          n = position - 1;
          while (n >= 0 && events[n].code !== 'i') --n;
          if (n < 0) n = 0;
        }
        return goTo(Math.min(n, events.length));
      });
    }

    // A marker's place: just after its "m" event.
    function toMarker(k) {
      pause();
      return goTo(markers[k] + 1, events[markers[k]].time);
    }

    markerList.addEventListener('change', () => {
      if (markerList.value !== '') toMarker(Number(markerList.value));
      markerList.value = '';
    });

    seek.addEventListener('input', () => {
      const at = Number(seek.value) / 1000;
      let target = 0;
      while (target < events.length && events[target].time <= at) ++target;
      goTo(target, at);
    });

    function close() {
      pause();
      closed = true;
      fitted.disconnect();
      term.dispose();
      box.remove();
      bar.remove();
      style.remove();
      document.body.classList.remove('playing');
      current = null;
      game.focus();
    }

    show();
    // One rebuild from the last kept screen and back, so that the first seek a person makes
    // costs what the others do (the terminal's parser and renderer warmed to this recording).
    goTo((kept.length - 1) * kKeepEvery);
    goTo(0);
    const api = {
      term, events, markers, kept, close, play, pause, stepKey, toMarker, goTo,
      get position() { return position; },
      get lastSeekMs() { return lastSeekMs; },
      get playing() { return playing; },
      settled: () => queue,
    };
    return api;
  }

  window.zanPlayer = {
    parse,
    // Opens `source` ({ file } or { cast }) in place of whatever plays.
    async open(given, page) {
      const source = named(given, page.tell);
      if (source === null) return null;
      const { name } = source;
      let recording;
      try {
        const bytes = await fetchBytes(source);
        recording = parse(new TextDecoder('utf-8').decode(bytes));
      } catch (error) {
        page.tell(`${name} is not opened: ${error instanceof Refused ? error.message
                                                                    : 'it cannot be read'}`);
        return null;
      }
      if (current !== null) current.close();
      const kept = await keepScreens(recording.events);
      current = Player(recording, name, kept, page);
      await current.settled();
      window.zanPlaying = current;
      const { width, height } = recording.header;
      page.tell(`${name}: ${recording.events.length} events, ${recording.markers.length} markers` +
                (width !== kCols || height !== kRows ? `; made for ${width}x${height}, shown in 80x25` : ''));
      return current;
    },
  };
})();
