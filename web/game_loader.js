// Fetches and compiles the game, and says in words what went wrong when it
// cannot: the file missing, cut short, from another build than this page, or
// not compilable by this browser. The build writes the size and the SHA-256
// digest of its pakupaku.wasm into this file as it bundles the page's modules.

const kGameFile = 'pakupaku.wasm';
// The game's size in bytes and its digest, as the build writes them: one
// string, which names the game this page belongs to.
const kGameStamp = '@PAKUPAKU_GAME_STAMP@';
const kExpected = {bytes: Number(kGameStamp.split(' ')[0]), sha256: kGameStamp.split(' ')[1]};

// A failure the player is told of, in words.
export class LoadFailure extends Error {
  name = 'LoadFailure';
}

async function sha256Of(bytes) {
  // Only a secure context (https, or this computer) has the digest.
  if (!globalThis.crypto || !crypto.subtle) return null;
  const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
  return Array.from(digest, (byte) => byte.toString(16).padStart(2, '0')).join('');
}

// The game's response, once the server has answered.
async function fetchGame() {
  let response;
  try {
    response = await fetch(kGameFile);
  } catch {
    throw new LoadFailure(`The game (${kGameFile}) could not be fetched: the connection failed.`);
  }
  if (!response.ok) {
    throw new LoadFailure(`The game (${kGameFile}) could not be fetched: ` +
                          `the server answered ${response.status} ${response.statusText}`.trim() + '.');
  }
  return response;
}

async function bytesOf(response) {
  try {
    return new Uint8Array(await response.arrayBuffer());
  } catch {
    throw new LoadFailure(`The game (${kGameFile}) could not be fetched: the connection broke off.`);
  }
}

// The game's bytes checked against the stamp: a game that fails the checks is
// never used, whatever its compiling gives.
async function checked(bytes) {
  if (bytes.length < kExpected.bytes) {
    throw new LoadFailure(`The game (${kGameFile}) arrived cut short: ` +
                          `${bytes.length} of its ${kExpected.bytes} bytes.`);
  }
  const digest = bytes.length === kExpected.bytes ? await sha256Of(bytes) : null;
  if (bytes.length !== kExpected.bytes || (digest !== null && digest !== kExpected.sha256)) {
    throw new LoadFailure(`The game (${kGameFile}) comes from another build than this page. ` +
                          'The site may be in the middle of an update.');
  }
  return bytes;
}

let loading = null;  // the game being loaded, once asked for

// Starts fetching and compiling the game, the first time only; the page's
// runs and the score check share the one compiled game. `compiled` is a
// promise of the compiled game, or of a LoadFailure; `begun` settles once
// the browser is compiling it, away from the page's thread, or once it
// cannot. The browser compiles the game as it arrives, beside the checks of
// its bytes. A server that does not call it application/wasm makes the
// browser refuse that; the game is then compiled from its bytes.
export function loadGame() {
  loading ??= startLoading();
  return loading;
}

function startLoading() {
  const response = fetchGame();
  const streamed = response.then((answer) => WebAssembly.compileStreaming(answer.clone()));
  streamed.catch(() => {});
  const compiled = response.then(async (answer) => {
    const bytes = await checked(await bytesOf(answer));
    try {
      return await streamed.catch(() => WebAssembly.compile(bytes));
    } catch (error) {
      throw new LoadFailure(`This browser could not compile the game (${error.message}).`);
    }
  });
  return {compiled, begun: response.then(() => {}, () => {})};
}
