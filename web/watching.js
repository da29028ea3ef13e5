// The controls of a watched game (?watch=ID in the page's address): play and
// pause, a week on, the speed and straight to the end, with how far the
// record has come. The game's run itself is made by page.js.
import {placeTemplate} from './page_parts.js';
import {gameAddress, placeAddress} from './ranking_addresses.js';
import {statusBoxRule} from './names.js';
import {kSpeeds, RecordPlayer} from './record_player.js';

const byId = (id) => document.getElementById(id);

// The entry number the page's address asks to watch, or null.
export function watchedId() {
  const id = new URLSearchParams(location.search).get('watch');
  return id !== null && /^[1-9][0-9]{0,17}$/.test(id) ? id : null;
}

// Places the controls for `entry` (as the ranking's JSON gives it) and
// returns the player of its `lines`, which shows what it types with `echo`.
export function watchControls({entry, lines}, echo) {
  placeTemplate('watch-template');
  const play = byId('watch-play');
  const week = byId('watch-week');
  const speed = byId('watch-speed');
  const end = byId('watch-end');
  const progress = byId('watch-progress');
  const about = byId('watch-entry');
  const link = (address, words) => {
    const anchor = document.createElement('a');
    anchor.href = address;
    anchor.textContent = words;
    return anchor;
  };
  about.replaceChildren(`“${entry.name}”, ${entry.score} points, rank ${entry.rank}. `,
                        link(placeAddress(entry), 'Its place on the board 順位表'), ' · ',
                        link(gameAddress(entry.id), 'Every screen 全画面'));
  for (const times of kSpeeds) speed.append(new Option(`${times}×`, String(times)));

  const player = new RecordPlayer(lines, {
    echo,
    weekMark: statusBoxRule,
    changed: () => {
      const playing = player.mode === 'playing';
      play.setAttribute('aria-pressed', String(playing));
      play.textContent = playing ? 'Pause 一時停止' : 'Play 再生';
      const done = player.finished;
      for (const button of [play, week, end]) button.disabled = done;
      progress.textContent = done ? `All ${lines.length} lines typed: the game has its whole record.`
                                  : `Line ${player.next} of ${lines.length} typed.`;
    },
  });
  play.addEventListener('click', () => (player.mode === 'playing' ? player.pause() : player.play()));
  week.addEventListener('click', () => player.week());
  end.addEventListener('click', () => player.toEnd());
  speed.addEventListener('change', () => player.setSpeed(Number(speed.value)));
  player.play();
  return player;
}
