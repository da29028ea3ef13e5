// Fetches and compiles the game, and says in words what went wrong when it
// cannot: the file missing, cut short, from another build than this page, or
// not compilable by this browser. The build writes the size and the SHA-256
// digest of its pakupaku.wasm into this file as it copies it to the site.

const kGameFile = 'pakupaku.wasm';
const kExpected = {bytes: Number('@PAKUPAKU_GAME_BYTES@'), sha256: '@PAKUPAKU_GAME_SHA256@'};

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
  try {
    return new Uint8Array(await response.arrayBuffer());
  } catch {
    throw new LoadFailure(`The game (${kGameFile}) could not be fetched: the connection broke off.`);
  }
}

// A promise of the compiled game, or of a LoadFailure.
export async function loadGame() {
  const bytes = await fetchGame();
  if (bytes.length < kExpected.bytes) {
    throw new LoadFailure(`The game (${kGameFile}) arrived cut short: ` +
                          `${bytes.length} of its ${kExpected.bytes} bytes.`);
  }
  const digest = bytes.length === kExpected.bytes ? await sha256Of(bytes) : null;
  if (bytes.length !== kExpected.bytes || (digest !== null && digest !== kExpected.sha256)) {
    throw new LoadFailure(`The game (${kGameFile}) comes from another build than this page. ` +
                          'The site may be in the middle of an update.');
  }
  try {
    return await WebAssembly.compile(bytes);
  } catch (error) {
    throw new LoadFailure(`This browser could not compile the game (${error.message}).`);
  }
}
