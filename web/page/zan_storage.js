// The game's files kept in the browser's storage (IndexedDB) for this page and every other tab
// of it. The program works on files in memory, in one directory; the storage is read again
// before each file is opened, a file is stored as the program syncs it, and each tab tells the
// others what it stored, so that no tab works on a copy that another has changed meanwhile.
// Storage that fails, or does not answer within a deadline, never stops the game: from then on
// the files live in memory only, and one line says so.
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

  function openDatabase() {
    if (database !== null) return Promise.resolve(database);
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
        keys.result.forEach((path, i) => take(String(path), values.result[i]));
      } catch (error) {
        lose(error);
      }
    });
  }

  // The files changed in memory since they were last shared, into the storage; `force` stores
  // `force` (a path) even over a create-only file's stored copy. The other tabs are told.
  function push(force = null) {
    return serialized(async () => {
      const files = localFiles().filter((file) => shared.get(file.path) !== file.time);
      if (!kept || files.length === 0) return;
      try {
        const outcome = await withDeadline(transact('readwrite', (store) => {
          const stored = [];
          const found = [];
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
          return { stored, found };
        }), 'saving');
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
