// The page's notice: words for the player about what went wrong, with a
// button that offers the way on.
import {focusTerminal} from './terminal.js';

const byId = (id) => document.getElementById(id);

export const kReload = {label: 'Try again', deed: () => location.reload()};

// Shows `words` in the notice, with a button that does `action` (its label,
// its deed), and leaves the focus on the terminal.
export function tell(words, action = null) {
  const notice = byId('notice');
  byId('notice-words').textContent = words;
  const button = byId('notice-action');
  button.hidden = action === null;
  if (action !== null) {
    button.textContent = action.label;
    button.onclick = () => {
      notice.hidden = true;
      action.deed();
      focusTerminal();
    };
  }
  notice.hidden = false;
}

export function clearNotice() {
  byId('notice').hidden = true;
}
