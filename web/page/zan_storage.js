// The game's files kept in the browser's storage (IndexedDB) for this page and every other tab
// of it. The program works on files in memory, in one directory; the storage is read again
// before each file is opened, a file is stored as the program syncs it, and each tab tells the
// others what it stored, so that no tab works on a copy that another has changed meanwhile.
// Storage that fails, or does not answer within a deadline, never stops the game: from then on
// the files live in memory only, and one line says so. Below, the player's own files in and out.
'use strict';

window.zanStorage = (function () {
  const kDeadlineMs = 3000;
  // The layout emscripten's IDBFS gave the files in earlier builds, so that their saves are read.
  const kDatabase = '/zan';
  const kVersion = 21;
  const kStore = 'FILE_DATA';
  // The passport is written only where none exists: another tab's graduation may have written
  // it first, and then that one is the player's.
  const kCreateOnly = ['MARK.ZAN'];
  // Each store of these files counts one change, kept beside the files (under a name no file of
  // the program's can have), so that a tab can tell whether its save replaces a copy other than
  // the one its program read: two tabs' key editors, the later save replacing the whole file.
  const kCounted = ['KEYS.ZAN'];
  const kChangesName = '.changes';
  const kReplacedKeys = 'KEYS.ZAN had been changed in another tab while you edited; your ten ' +
                        'keys replaced it';
  const kChannel = 'zan-files';

  let FS = null;
  let dir = '';
  let tell = () => {};
  let kept = true;  // false once the storage failed: the files live in memory only
  let database = null;
  let channel = null;
  // The timestamp (ms) of each file's copy that this page and the storage last shared; a file
  // whose own differs has changed on one side.
  const shared = new Map();
  // The change counts as the storage last had them, and for each counted file the count of the
  // copy this page's program last read (or this page stored).
  let storedChanges = {};
  const readAt = new Map();
  // One storage operation at a time, in the order asked.
  let queue = Promise.resolve();

  function serialized(operation) {
    const run = queue.then(operation);
    queue = run.catch(() => {});
    return run;
  }

  function withDeadline(promise, what) {
    let timer = null;
    const late = new Promise((resolve, reject) => {
      timer = setTimeout(() => reject(new Error(`${what}: no answer within ` +
                                                `${kDeadlineMs / 1000} s`)), kDeadlineMs);
    });
    return Promise.race([promise, late]).finally(() => clearTimeout(timer));
  }

  function lose(error) {
    if (!kept) return;
    kept = false;
    const reason = (error && (error.message || error.name)) || String(error);
    tell(`This browser's storage (IndexedDB) cannot keep this page's files (${reason}): ` +
         'the game plays on, but changed keys and the passport will not be kept.');
  }

  // Opened once, as soon as this script runs: in a fresh profile the first opening makes the
  // database, which takes a while, and the program is held until the files are read.
  let opening = null;
  function openDatabase() {
    if (opening === null) {
      opening = openingDatabase();
      // An opening that fails is tried again by the next reader or writer.
      opening.catch(() => {
        opening = null;
      });
    }
    return opening;
  }

  function openingDatabase() {
    return new Promise((resolve, reject) => {
      if (typeof indexedDB === 'undefined' || indexedDB === null) {
        throw new Error('this browser has none');
      }
      const request = indexedDB.open(kDatabase, kVersion);
      request.onupgradeneeded = () => {
        const db = request.result;
        const store = db.objectStoreNames.contains(kStore) ? request.transaction.objectStore(kStore)
                                                           : db.createObjectStore(kStore);
        if (!store.indexNames.contains('timestamp')) {
          store.createIndex('timestamp', 'timestamp', { unique: false });
        }
      };
      request.onsuccess = () => {
        database = request.result;
        // A later build that changes the layout gets its way; this page then keeps to memory.
        database.onversionchange = () => {
          database.close();
          lose(new Error('a newer page took it over'));
        };
        resolve(database);
      };
      request.onerror = (event) => {
        event.preventDefault();
        reject(request.error ?? new Error('it cannot be opened'));
      };
    });
  }

  // Runs `work(store)` in one transaction; its result once the transaction has completed.
  function transact(mode, work) {
    return openDatabase().then((db) => new Promise((resolve, reject) => {
      const transaction = db.transaction([kStore], mode);
      let result;
      transaction.oncomplete = () => resolve(result);
      transaction.onabort = () => reject(transaction.error ?? new Error('the change was refused'));
      result = work(transaction.objectStore(kStore));
    }));
  }

  const changesPath = () => dir + '/' + kChangesName;

  // The change counts of a stored entry, or none where it holds anything else.
  function changesOf(entry) {
    const changes = {};
    if (entry && typeof entry === 'object') {
      for (const name of kCounted) {
        if (Number.isSafeInteger(entry[name]) && entry[name] >= 0) changes[name] = entry[name];
      }
    }
    return changes;
  }

  function nameOf(path) {
    if (!path.startsWith(dir + '/')) return null;
    const name = path.slice(dir.length + 1);
    // Never a temporary file of a save under way, never anything but a file of the directory.
    return name === '' || name.includes('/') || name.startsWith('.') ? null : name;
  }

  function changed(name) {
    window.dispatchEvent(new CustomEvent('zanfilechange', { detail: { name } }));
  }

  // A stored copy into memory, unless it is the one this page has already.
  function take(path, entry) {
    const name = nameOf(path);
    if (name === null || !entry || !(entry.contents instanceof Uint8Array) ||
        !(entry.timestamp instanceof Date) || !FS.isFile(entry.mode)) {
      return;
    }
    const time = entry.timestamp.getTime();
    if (shared.get(path) === time) return;
    FS.writeFile(path, entry.contents);
    FS.utime(path, time, time);
    shared.set(path, time);
    changed(name);
  }

  function localFiles() {
    const files = [];
    for (const name of FS.readdir(dir)) {
      const path = dir + '/' + name;
      if (nameOf(path) === null) continue;
      const stat = FS.stat(path);
      if (!FS.isFile(stat.mode)) continue;
      files.push({ path, name, time: stat.mtime.getTime(), mode: stat.mode });
    }
    return files;
  }

  function entryOf(file) {
    return { timestamp: new Date(file.time), mode: file.mode, contents: FS.readFile(file.path) };
  }

  // Every stored file that another page changed since this one last shared it, into memory.
  function pull() {
    return serialized(async () => {
      if (!kept) return;
      try {
        const [keys, values] = await withDeadline(
            transact('readonly', (store) => [store.getAllKeys(), store.getAll()]), 'reading');
        keys.result.forEach((path, i) => {
          if (String(path) === changesPath()) storedChanges = changesOf(values.result[i]);
          else take(String(path), values.result[i]);
        });
      } catch (error) {
        lose(error);
      }
    });
  }

  // The files changed in memory since they were last shared, into the storage; `force` stores
  // `force` (a path) even over a create-only file's stored copy. The other tabs are told. Where
  // a counted file's stored copy has changed since this page's program read it, the save still
  // replaces it whole, and this page says so (not for `force`, a file the player loaded).
  function push(force = null) {
    return serialized(async () => {
      const files = localFiles().filter((file) => shared.get(file.path) !== file.time);
      if (!kept || files.length === 0) return;
      try {
        const outcome = await withDeadline(transact('readwrite', (store) => {
          const stored = [];
          const found = [];
          const replaced = [];
          let changes = null;
          const counted = files.filter((file) => kCounted.includes(file.name));
          if (counted.length > 0) {
            const request = store.get(changesPath());
            request.onsuccess = () => {
              changes = changesOf(request.result);
              for (const file of counted) {
                const before = changes[file.name] ?? 0;
                if (file.path !== force && readAt.has(file.name) && readAt.get(file.name) !== before) {
                  replaced.push(file.name);
                }
                changes[file.name] = before + 1;
              }
              store.put(changes, changesPath());
            };
          }
          for (const file of files) {
            const entry = entryOf(file);
            if (kCreateOnly.includes(file.name) && file.path !== force) {
              const request = store.get(file.path);
              request.onsuccess = () => {
                if (request.result) {
                  found.push([file.path, request.result]);
                } else {
                  store.put(entry, file.path);
                  stored.push([file, entry]);
                }
              };
            } else {
              store.put(entry, file.path);
              stored.push([file, entry]);
            }
          }
          return { stored, found, replaced, changes: () => changes };
        }), 'saving');
        const changes = outcome.changes();
        if (changes !== null) {
          storedChanges = changes;
          for (const name of kCounted) if (name in changes) readAt.set(name, changes[name]);
        }
        if (outcome.replaced.includes('KEYS.ZAN')) tell(kReplacedKeys);
        for (const [file, entry] of outcome.stored) {
          shared.set(file.path, file.time);
          if (channel !== null) channel.postMessage({ path: file.path, entry });
        }
        for (const [path, entry] of outcome.found) take(path, entry);
      } catch (error) {
        lose(error);
      }
    });
  }

  // The browser may clear a site's storage when space runs short unless asked to keep it.
  function askToKeep() {
    if (!navigator.storage || typeof navigator.storage.persist !== 'function') return;
    Promise.resolve(navigator.storage.persisted?.())
        .then((persisted) => (persisted ? true : navigator.storage.persist()))
        .catch(() => {});
  }

  openDatabase().catch(() => {});  // a failure is said when the files are first read

  return {
    // Mounts `directory` for the program's files, in memory and synced as above, and holds the
    // program back (a run dependency of `Module`) until the stored files are read or the deadline
    // has passed. `say` gives the player a line.
    attach(Module, directory, say) {
      FS = Module.FS;
      dir = directory;
      tell = say;
      const type = Object.assign({}, FS.filesystems.MEMFS, {
        syncfs: (mount, populate, done) => (populate ? pull() : push()).then(() => done(null)),
      });
      FS.mkdir(dir);
      FS.mount(type, {}, dir);
      FS.chdir(dir);
      if (typeof BroadcastChannel === 'function') {
        channel = new BroadcastChannel(kChannel);
        channel.onmessage = (event) => serialized(() => take(event.data.path, event.data.entry));
      }
      askToKeep();
      Module.addRunDependency('zan-storage');
      pull().then(() => Module.removeRunDependency('zan-storage'));
    },
    // Brings the files in memory up to date with the storage (before a file is opened).
    refresh: pull,
    // The program is about to read the file `name`, as the last refresh left it.
    readingFile(name) {
      if (kept && kCounted.includes(name)) readAt.set(name, storedChanges[name] ?? 0);
    },
    // Whether the files are there to read and write (the program has started).
    ready: () => FS !== null,
    // `bytes` as the file `name`, in memory and in the storage, replacing what either holds.
    async put(name, bytes) {
      const path = dir + '/' + name;
      await serialized(() => FS.writeFile(path, bytes));
      await push(path);
      changed(name);
    },
    // The bytes of the file `name` as the storage has it now, or null when there is none.
    async get(name) {
      await pull();
      const path = dir + '/' + name;
      return FS.analyzePath(path).exists ? FS.readFile(path) : null;
    },
  };
})();

// The player's own files in and out: "Save" downloads a file's exact bytes; "Load", or a drop
// onto the page, takes files in by name (in any case) and refuses, with a line saying why, one
// that is not in the layout the programs read.
window.zanFiles = (function () {
  const kNames = ['KEYS.ZAN', 'MARK.ZAN'];
  const kKeyLines = 10;
  const kPassportBytes = 6;
  // Far beyond any key file a player writes; a larger one is surely another file.
  const kLargestBytes = 1 << 20;
  const kCR = 13;
  const kLF = 10;

  // Why `bytes` is not a key file of ten lines each ended by CR LF, or null when it is one.
  function keysFault(bytes) {
    let lines = 0;
    for (let i = 0; i < bytes.length; ++i) {
      if (bytes[i] === kCR && bytes[i + 1] === kLF) {
        ++lines;
        ++i;
      } else if (bytes[i] === kCR || bytes[i] === kLF) {
        return `line ${lines + 1} is ended by a lone ${bytes[i] === kCR ? 'CR' : 'LF'}`;
      }
    }
    const ended = bytes.length >= 2 && bytes[bytes.length - 2] === kCR &&
                  bytes[bytes.length - 1] === kLF;
    if (bytes.length > 0 && !ended) return 'its last line is not ended by CR LF';
    if (lines !== kKeyLines) return `this one has ${lines}`;
    return null;
  }

  function fault(name, bytes) {
    if (name === 'KEYS.ZAN') {
      const why = keysFault(bytes);
      return why === null ? null : `KEYS.ZAN must be ten lines, each ended by CR LF, and ${why}`;
    }
    if (bytes.length < kPassportBytes) {
      return `MARK.ZAN holds a passport number of ${kPassportBytes} bytes, and this one has ` +
             `${bytes.length}`;
    }
    return null;
  }

  // `bytes` offered to the player as a file called `name`, of the media type `type`.
  function download(name, bytes, type = 'application/octet-stream') {
    const url = URL.createObjectURL(new Blob([bytes], { type }));
    const link = document.createElement('a');
    link.href = url;
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
    // The download has taken its bytes by then; a revoke straight after the click may race it.
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  }

  return {
    // Wires the buttons `save-keys`, `save-mark`, `load-files` (with the file input
    // `load-input`) and drops onto the page. `tell` gives the player a line; `done` runs after
    // each, to give the screen its focus back.
    attach(tell, done) {
      const save = async (name) => {
        if (!window.zanStorage.ready()) return tell('The game has not started: it has no files yet.');
        const bytes = await window.zanStorage.get(name);
        if (bytes === null) {
          tell(name === 'MARK.ZAN' ? 'There is no MARK.ZAN yet: graduating (G at the menu) ' +
                                         'writes one.'
                                   : `There is no ${name} yet.`);
        } else {
          download(name, bytes);
        }
        done();
      };
      const load = async (files) => {
        if (!window.zanStorage.ready()) return tell('The game has not started: it takes no files yet.');
        for (const file of files) {
          const name = file.name.toUpperCase();
          if (!kNames.includes(name)) {
            tell(`${file.name} is not loaded: only KEYS.ZAN and MARK.ZAN are taken.`);
            continue;
          }
          const why = file.size > kLargestBytes
                          ? `it is ${file.size} bytes, too large for ${name}`
                          : fault(name, new Uint8Array(await file.arrayBuffer()));
          if (why !== null) {
            tell(`${file.name} is not loaded: ${why}.`);
            continue;
          }
          const bytes = new Uint8Array(await file.arrayBuffer());
          await window.zanStorage.put(name, bytes);
          tell(name === 'KEYS.ZAN'
                   ? `${file.name} is loaded: the keys type its texts from the next title or ` +
                         'key editor on (T or K at the menu).'
                   : `${file.name} is loaded: the passport number is now ` +
                         `${new TextDecoder('latin1').decode(bytes.subarray(0, kPassportBytes))}.`);
        }
        done();
      };
      const byId = (id) => document.getElementById(id);
      const input = byId('load-input');
      byId('save-keys').addEventListener('click', () => save('KEYS.ZAN'));
      byId('save-mark').addEventListener('click', () => save('MARK.ZAN'));
      byId('load-files').addEventListener('click', () => input.click());
      input.addEventListener('change', () => {
        const files = [...input.files];
        input.value = '';
        load(files);
      });
      document.addEventListener('dragover', (event) => {
        if (event.dataTransfer && event.dataTransfer.types.includes('Files')) {
          event.preventDefault();
        }
      });
      document.addEventListener('drop', (event) => {
        if (!event.dataTransfer || event.dataTransfer.files.length === 0) return;
        event.preventDefault();
        load([...event.dataTransfer.files]);
      });
    },
    download,
  };
})();
