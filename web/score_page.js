// The stored high-score page in its frame: its bytes exactly as saved,
// decoded by the browser from the charset its own head names. The frame runs
// no script, and the page's links open in a new tab.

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
