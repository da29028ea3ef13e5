// Keys typed before the run can take them. Until the terminal has the
// focus, which it takes once it has drawn the game's first screen, nothing on
// the page has it and a key reaches the page itself, where it would be lost.
// Such keys are kept, and so are the terminal's and the keypad's, which type
// through here too, until the page hands them all on, in the order typed: a
// player who types at once answers the game's first question.
import {keyData} from './key_data.js';

// Starts keeping keys; `passKey(event)` says whether a key event goes on to
// the game (key_policy.js). Returns `type(data)`, which types `data` as the
// terminal would; `handTo(take)`, which hands the kept keys and all later
// ones to `take`; and `stop()`, which leaves the keys that reach the page
// itself to the browser again, once the terminal has the focus.
export function keepEarlyKeys(passKey) {
  let kept = [];
  let taker = null;
  const type = (data) => {
    if (taker) taker(data);
    else kept.push(data);
  };
  const caught = (event) => {
    if (event.target !== document.body && event.target !== document.documentElement) return;
    const data = keyData(event);
    if (data === null || !passKey(event)) return;
    event.preventDefault();
    type(data);
  };
  document.addEventListener('keydown', caught);
  return {
    type,
    handTo(take) {
      taker = take;
      for (const data of kept) take(data);
      kept = [];
    },
    stop() {
      document.removeEventListener('keydown', caught);
    },
  };
}
