// "Save recording": the page's game played again, out of sight, by zan_record.wasm (the same
// zanplay and adieu, through the same recording console as zanplay --record), from what the
// game was given: its options and seed, KEYS.ZAN as it started, MARK.ZAN, and each answer to the
// program's clock and input in order. Its "o" events are the page's game's screens, as the
// terminal would record them; the times are those of the replay. Loaded only when a recording is
// saved, as zan_record.js and zan_record.wasm are.
window.zanRecorder = (function () {
  const kDir = '/game';
  let made = null;  // zan_record.js, loaded once

  function loadRecorder() {
    made ??= new Promise((resolve, reject) => {
      const script = document.createElement('script');
      script.src = 'zan_record.js';
      script.onload = () => resolve(window.zanRecordModule);
      script.onerror = () => reject(new Error('zan_record.js cannot be loaded'));
      document.body.appendChild(script);
    });
    return made;
  }

  // The answers as the recorder reads them: for the clock a byte 1 and the time as a double, for
  // input a byte 2, the count (4 bytes) and the bytes; little-endian.
  function answers(given) {
    const size = given.reduce((sum, answer) => sum + (typeof answer === 'number' ? 9 : 5 + answer.length), 0);
    const bytes = new Uint8Array(size);
    const view = new DataView(bytes.buffer);
    let at = 0;
    for (const answer of given) {
      if (typeof answer === 'number') {
        bytes[at] = 1;
        view.setFloat64(at + 1, answer, true);
        at += 9;
      } else {
        bytes[at] = 2;
        view.setUint32(at + 1, answer.length, true);
        bytes.set(answer, at + 5);
        at += 5 + answer.length;
      }
    }
    return bytes;
  }

  return {
    // Plays `game` (zan_page.js keeps it) again with the page's zanplay arguments `args` and
    // downloads its recording; `storageDir` holds the page's files (MARK.ZAN is taken from there).
    // Gives a daily game's proof line, or null.
    async save(game, args, storageDir) {
      const factory = await loadRecorder();
      const module = await factory({ noInitialRun: true, print: () => {}, printErr: () => {} });
      const { FS } = module;
      FS.mkdir(kDir);
      FS.chdir(kDir);
      if (game.keys !== null) FS.writeFile('KEYS.ZAN', game.keys);
      const mark = `${storageDir}/MARK.ZAN`;
      if (window.Module.FS.analyzePath(mark).exists) FS.writeFile('MARK.ZAN', window.Module.FS.readFile(mark));
      FS.writeFile('seed', game.seed);
      FS.writeFile('given', answers(game.given));
      module.callMain(args);
      const cast = FS.readFile('game.cast');
      window.zanFiles.download('zanplay.cast', cast, 'application/x-asciicast');
      // A daily game's proof line, as zanplay --daily says it: the day, the credit the game ended
      // with and the recording's SHA-256, for zanplay --verify FILE --proof LINE.
      const day = args.find((arg) => arg.startsWith('--daily='));
      if (day === undefined || !window.crypto?.subtle) return null;
      const digest = new Uint8Array(await window.crypto.subtle.digest('SHA-256', cast));
      const hex = Array.from(digest, (byte) => byte.toString(16).padStart(2, '0')).join('');
      const credit = new TextDecoder().decode(FS.readFile('credit'));
      return `zan daily ${day.slice(8)} credit ${credit} sha256 ${hex}`;
    },
  };
})();
