// The "Check a score" form: says whether a password belongs to a score, as
// `pakupaku --verify SCORE PASSWORD` does, by calling the check compiled into
// the game (game_calls.js).
//
// The form joins the page once the game's first screen is drawn: browsers
// look over every form as it appears, for their own form filling, which would
// hold the first screen up.
import {gameCalls} from './game_calls.js';
import {firstScreen, placeTemplate} from './page_parts.js';

await firstScreen;
placeTemplate('score-check-template');
const form = document.getElementById('score-check');
const verdict = document.getElementById('score-check-verdict');

form.addEventListener('submit', async (event) => {
  event.preventDefault();
  let calls;
  try {
    calls = await gameCalls();
  } catch (failure) {
    verdict.textContent = failure.message;
    return;
  }
  const {status, line} = calls.checkScore(form.elements.score.value, form.elements.password.value);
  verdict.textContent = line;
  verdict.dataset.status = String(status);
});
