// The stored high-score page, read from the storage, the one place that says
// which page is kept: a save the storage refused is not shown, nor saved as a
// file. In its frame it shows its bytes exactly as saved, decoded by the
// browser from the charset its own head names; the frame runs no script, and
// the page's links open in a new tab.
import {pageFileName} from './names.js';
import {storedFile} from './storage.js';

export const kNoScorePage = 'No high-score page has been saved yet.';

// A promise of the stored page's bytes, or of null when none is stored.
export const storedScorePage = () => storedFile(pageFileName);

export function showScorePage(frame, bytes) {
  if (frame.src) URL.revokeObjectURL(frame.src);
  frame.addEventListener('load', () => {
    for (const link of frame.contentDocument?.links || []) {
      link.target = '_blank';
      link.rel = 'noopener';
    }
  }, {once: true});
  frame.src = URL.createObjectURL(new Blob([bytes], {type: 'text/html'}));
  frame.hidden = false;
}
