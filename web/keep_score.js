// Keeps the best score: once the game has saved one, the page asks the browser
// to keep its storage, which the browser may otherwise clear when space runs
// short; and the stored high-score page can be saved as a file, its bytes as
// stored, under the name the game gives it, to be opened later from the disk.
//
// The saved file's bytes are the stored page's, as the page shows it.

import {pageFileName} from './names.js';
import {kNoScorePage, storedScorePage} from './score_page.js';
import {onStored} from './storage.js';
import {focusTerminal} from './terminal.js';

const kDeclined = 'The browser has not agreed to keep this page\'s storage: ' +
                  'the best score may be cleared when space runs short.';

// A line of the page's own words under the controls.
const note = document.createElement('p');
note.id = 'storage-note';
note.setAttribute('role', 'status');
note.lang = 'en';

const saveButton = document.createElement('button');
saveButton.id = 'save-score-page';
saveButton.type = 'button';
saveButton.lang = 'en';
saveButton.textContent = 'Save as a file';
saveButton.setAttribute('aria-label', 'Save the high-score page as a file');

const shower = document.getElementById('score-page-button');
if (shower) {
  shower.after(' ', saveButton);
  shower.parentElement.after(note);
} else {
  document.body.append(saveButton, note);
}

saveButton.addEventListener('click', async () => {
  focusTerminal();  // typing goes on into the terminal
  const bytes = await storedScorePage();
  if (bytes === null) {
    note.textContent = kNoScorePage;
    return;
  }
  const link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob([bytes], {type: 'application/octet-stream'}));
  link.download = pageFileName;
  link.click();
  // The download has taken the bytes by the time the minute is out.
  setTimeout(() => URL.revokeObjectURL(link.href), 60000);
});

let asked = false;
onStored(async () => {
  if (asked || !navigator.storage || !navigator.storage.persist) return;
  asked = true;
  if (await navigator.storage.persisted()) return;
  if (!(await navigator.storage.persist())) note.textContent = kDeclined;
});
