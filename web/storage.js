// The game's files as the browser keeps them: an IndexedDB database holding a
// record for each file of the directory the game saves in, in the layout of
// Emscripten's IDBFS, which kept them in earlier builds; a score kept by any
// build of the page is read by any other.
//
// The database is opened, and its files read, as soon as the page's script
// starts, while the terminal library loads: the game finds them read when it
// asks for them.

// The database is named after the directory the files are in, and each
// record is keyed by its file's path.
const kLayout = {database: '/save', version: 21, store: 'FILE_DATA', index: 'timestamp'};
const keyOf = (name) => `${kLayout.database}/${name}`;

// The directory a run's files are in, in the game's file system in memory.
export const savedDirectory = kLayout.database;

const storedListeners = [];

// Calls `listener` after each save the storage has taken.
export function onStored(listener) {
  storedListeners.push(listener);
}

// A promise of a request's result; its failure is the request's error, which
// the page handles (it goes no further as an event).
function result(request) {
  return new Promise((settle, fail) => {
    request.onsuccess = () => settle(request.result);
    request.onerror = (event) => {
      event.preventDefault();
      fail(request.error);
    };
  });
}

// A promise that settles once the storage holds what `transaction` did, and
// fails when it aborts (a refused write, the quota, the browser closing it).
function completion(transaction) {
  return new Promise((settle, fail) => {
    transaction.oncomplete = () => settle();
    transaction.onabort = () => fail(transaction.error || new DOMException('Aborted', 'AbortError'));
  });
}

// Whether the database exists: false only when the browser says it does not,
// so that a first visit need not wait for the browser to make it before the
// game starts. It is made when the game first saves.
async function databaseExists() {
  if (typeof indexedDB.databases !== 'function') return true;
  try {
    const databases = await indexedDB.databases();
    return databases.some(({name}) => name === kLayout.database);
  } catch {
    return true;  // opening it says what is wrong
  }
}

let opened = null;  // the promise of the open database; forgotten when it fails

function database() {
  opened ??= new Promise((settle, fail) => {
    const opening = indexedDB.open(kLayout.database, kLayout.version);
    opening.onupgradeneeded = () => {
      const made = opening.result;
      const store = made.objectStoreNames.contains(kLayout.store) ?
          opening.transaction.objectStore(kLayout.store) : made.createObjectStore(kLayout.store);
      if (!store.indexNames.contains(kLayout.index)) {
        store.createIndex(kLayout.index, 'timestamp', {unique: false});
      }
    };
    result(opening).then((open) => {
      // Another build that needs a newer layout gets the database.
      open.onversionchange = () => {
        open.close();
        opened = null;
      };
      settle(open);
    }, fail);
  });
  // A storage that could not be opened is tried again the next time.
  const attempt = opened;
  attempt.catch(() => {
    if (opened === attempt) opened = null;
  });
  return attempt;
}

// The stored files of the directory, each as {name, mode, timestamp (in
// milliseconds), contents (bytes)}; fails when the storage cannot be read.
// Records of anything but a file (a directory) come with their mode and no
// contents.
export async function loadFiles() {
  if (!(await databaseExists())) return [];
  const store = (await database()).transaction(kLayout.store).objectStore(kLayout.store);
  const [keys, records] = await Promise.all([result(store.getAllKeys()), result(store.getAll())]);
  const prefix = keyOf('');
  const files = [];
  keys.forEach((key, at) => {
    if (typeof key !== 'string' || !key.startsWith(prefix)) return;
    const record = records[at];
    files.push({name: key.slice(prefix.length), mode: record.mode,
                timestamp: new Date(record.timestamp).getTime(), contents: record.contents});
  });
  return files;
}

// Stores `files` (as loadFiles gives them) and removes the files named in
// `removed`, in one transaction: settles once the storage holds all of it,
// fails when it refused any of it, and then holds none of it.
export async function storeFiles(files, removed) {
  const transaction = (await database()).transaction(kLayout.store, 'readwrite');
  const stored = completion(transaction);
  try {
    const store = transaction.objectStore(kLayout.store);
    for (const {name, mode, timestamp, contents} of files) {
      store.put({timestamp: new Date(timestamp), mode, contents}, keyOf(name));
    }
    for (const name of removed) store.delete(keyOf(name));
  } catch (failure) {
    transaction.abort();
    await stored.catch(() => {});
    throw failure;
  }
  await stored;
  for (const listener of storedListeners) listener();
}

// The stored bytes of the file `name`, or null when there is none or the
// storage cannot be read.
export async function storedFile(name) {
  try {
    if (!(await databaseExists())) return null;
    const store = (await database()).transaction(kLayout.store).objectStore(kLayout.store);
    const record = await result(store.get(keyOf(name)));
    return record && record.contents ? record.contents : null;
  } catch {
    return null;
  }
}

// The first run's files, read from the start.
let firstRead = loadFiles();
firstRead.catch(() => {});

// The files for a run: those read at the start for the first, read again
// for every later run (an earlier run, or another window, may have saved).
export function filesForRun() {
  const files = firstRead ?? loadFiles();
  firstRead = null;
  return files;
}
