// The page's script: its modules, started in this order. The build bundles
// them, with what they import, into one file; the terminal library becomes a
// second file, which the page imports once the game is compiling.
import './page.js';
import './score_check.js';
import './offline.js';
import './keep_score.js';
