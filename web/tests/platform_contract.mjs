// Runs the platform contract's tests over the web platform, compiled to
// WebAssembly, under node, standing in for the page:
//
//   node platform_contract.mjs <the tests' script> [GoogleTest's options]
//
// The storage is the page's own module (storage.js) on an IndexedDB that
// fake-indexeddb stands in for, which counts the saves it tells of. The
// run's `page` hands the bytes the tests arrange to the platform as the
// terminal's line discipline hands over typed lines, one line at a time and no
// more than asked for, and collects what the platform writes. A process's end is seen as the page sees a run's: a fresh instance
// of the same compiled program, started as a child, tells its page the status
// and unwinds. What the tests ask of this side is `Module.contract`,
// described in src/platform/web_platform_contract_test.cc.
import 'fake-indexeddb/auto';
import {readFile} from 'node:fs/promises';
import {createRequire} from 'node:module';
import path from 'node:path';
import {loadFiles, onStored, savedDirectory, storeFiles, storedFile} from '../storage.js';

const [script, ...options] = process.argv.slice(2);
const createTests = createRequire(import.meta.url)(path.resolve(script));
const compiled = await WebAssembly.compile(await readFile(script.replace(/\.js$/, '.wasm')));

// The saves the storage has told of.
let announced = 0;
onStored(() => {
  announced++;
});

// A run's end unwinds its instance with an exception nobody needs to see, as
// on the page; any other is a failure of the tests.
process.on('unhandledRejection', (reason) => {
  if (reason && reason.name === 'ExitStatus') return;
  console.error(reason);
  process.exit(1);
});

// What a run's platform calls for its files, as the page gives it; the tests
// may have the next load fail.
let failNextLoad = false;
const storage = {
  load() {
    const failed = failNextLoad;
    failNextLoad = false;
    return failed ? Promise.resolve(null) : loadFiles().catch(() => null);
  },
  store: (files, removed) => storeFiles(files, removed).then(() => true, () => false),
};

// A storage that refuses to keep a record, as a full one does.
const put = IDBObjectStore.prototype.put;
function refuseStores(refused) {
  IDBObjectStore.prototype.put = refused ? () => {
    throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
  } : put;
}

const none = new Uint8Array(0);

// The page's terminal for the tests' own run.
function terminal() {
  let lines = [];
  const taken = {1: [], 2: []};
  return {
    arrange(bytes) {
      lines = [];
      for (let start = 0; start < bytes.length;) {
        const end = bytes.indexOf(10, start);
        const next = end < 0 ? bytes.length : end + 1;
        lines.push(bytes.subarray(start, next));
        start = next;
      }
      taken[1] = [];
      taken[2] = [];
    },
    read(capacity) {
      if (lines.length === 0) return Promise.resolve(none);
      const piece = lines[0].subarray(0, capacity);
      lines[0] = lines[0].subarray(piece.length);
      if (lines[0].length === 0) lines.shift();
      return Promise.resolve(piece);
    },
    write(stream, bytes) {
      taken[stream].push(...bytes);
    },
    taken: (stream) => Uint8Array.from(taken[stream]),
  };
}

function instance(settings) {
  return createTests({
    instantiateWasm(imports, receive) {
      WebAssembly.instantiate(compiled, imports).then((made) => receive(made));
      return {};
    },
    ...settings,
  });
}

// A child that writes `bytes` to standard error and exits with `status`. It
// has ended once it tells its page so; one that unwinds or aborts without
// telling within a second has ended with status -1.
const kUntold = 1000;

function exitChild(status, bytes) {
  return new Promise((settle) => {
    const child = {status: -1, error: []};
    const finish = () => settle({status: child.status, error: Uint8Array.from(child.error)});
    instance({
      exitChild: {status, bytes},
      page: {
        directory: savedDirectory,
        read: () => Promise.resolve(none),
        write(stream, written) {
          if (stream === 2) child.error.push(...written);
        },
        pause: () => Promise.resolve(),
        ended(ended) {
          child.status = ended;
          finish();
        },
        load: () => Promise.resolve([]),
        store: () => Promise.resolve(true),
      },
      // Called as the program unwinds, whether it waits or has exited.
      quit(ignored, unwinding) {
        setTimeout(finish, kUntold);
        throw unwinding;
      },
      onAbort: finish,
    });
  });
}

const page = terminal();
instance({
  arguments: options,
  page: {
    directory: savedDirectory,
    read: page.read,
    write: page.write,
    pause: () => Promise.resolve(),
    ended() {},
    ...storage,
  },
  contract: {
    arrange: page.arrange,
    taken: page.taken,
    stored: async (name) => (await storedFile(name)) ?? null,
    async forget() {
      const kept = await loadFiles();
      if (kept.length > 0) await storeFiles([], kept.map(({name}) => name));
    },
    exitChild,
    failNextLoad() {
      failNextLoad = true;
    },
    refuseStores,
    announced: () => announced,
  },
});
