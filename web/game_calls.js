// The game's own code, called by the page beside its runs: an instance of the
// page's compiled game (game_loader.js, with its checks) that never runs the
// game, made when first needed. It checks a score as `pakupaku --verify`
// does, and gives the start of a run's record as `pakupaku --record` writes
// it.
import {loadGame} from './game_loader.js';

let calls = null;  // a promise of the calls, once asked for

export function gameCalls() {
  calls ??= new Promise((made, failed) => {
    createPakupaku({
      noInitialRun: true,
      print() {},
      printErr() {},
      // A game that failed its checks, or does not fit the script, is called
      // for nothing; the promise fails with the reason.
      instantiateWasm(imports, receive) {
        loadGame().compiled.then((compiled) => WebAssembly.instantiate(compiled, imports)).then(receive, failed);
        return {};
      },
    }).then(made, failed);
  }).then((instance) => ({
    // Whether `password` belongs to `score`, both as typed: the status of
    // `--verify` (0 they match, 1 they do not, 2 they cannot be checked)
    // and its line.
    checkScore(score, password) {
      const status = instance.ccall('pakupaku_check_score', 'number', ['string', 'string'], [score, password]);
      return {status, line: instance.ccall('pakupaku_check_line', 'string', [], [])};
    },
    // The bytes a record starts with, for input from a terminal, as the
    // page's input is.
    recordHeader() {
      return new TextEncoder().encode(instance.ccall('pakupaku_record_header', 'string', [], []));
    },
  }));
  return calls;
}
