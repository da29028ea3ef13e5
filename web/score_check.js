// The "Check a score" form: says whether a password belongs to a score, as
// `pakupaku --verify SCORE PASSWORD` does, by calling the check compiled into
// the game. It makes an instance of the page's compiled game (game_loader.js,
// with its checks) of its own, which never runs the game, when the form is
// first used.
//
// The form joins the page once the game's first screen is drawn: browsers
// look over every form as it appears, for their own form filling, which would
// hold the first screen up.
import {loadGame} from './game_loader.js';
import {firstScreen, placeTemplate} from './page_parts.js';

await firstScreen;
placeTemplate('score-check-template');
const form = document.getElementById('score-check');
const verdict = document.getElementById('score-check-verdict');

let checker = null;  // the instance's check, once it is ready

function loadChecker() {
  checker ??= createPakupaku({
    noInitialRun: true,
    print() {},
    printErr() {},
    // A game that failed its checks, or does not fit the script, checks
    // nothing; the form says why.
    instantiateWasm(imports, receive) {
      loadGame().compiled.then((compiled) => WebAssembly.instantiate(compiled, imports)).then(receive, (failure) => {
        verdict.textContent = failure.message;
      });
      return {};
    },
  }).then((instance) => (score, password) => {
    const status = instance.ccall('pakupaku_check_score', 'number', ['string', 'string'],
                                  [score, password]);
    return {status, line: instance.ccall('pakupaku_check_line', 'string', [], [])};
  });
  return checker;
}

form.addEventListener('submit', async (event) => {
  event.preventDefault();
  const check = await loadChecker();
  const {status, line} = check(form.elements.score.value, form.elements.password.value);
  verdict.textContent = line;
  verdict.dataset.status = String(status);
});
