// The page's script: its modules, started in this order. The build bundles
// them, with what they import, into one file; the game's loader stays a file
// of its own, stamped with the game's digest.
import './page.js';
import './score_check.js';
import './offline.js';
import './keep_score.js';
