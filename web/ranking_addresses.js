// The ranking's addresses on this site: the folder that the high-score page
// links to on the author's site, its boards and its entries.
import {homeAddress} from './names.js';

export const kRankingPage = new URL(homeAddress).pathname;
export const kFolder = new URL('.', homeAddress).pathname;
export const kClaimsPage = `${kFolder}claims.htm`;

// The board each kind of entry goes to, by the name the ranking gives it.
export const boardPage = (board) => (board === 'password' ? kClaimsPage : kRankingPage);

// Entry `id` in JSON, with its current rank (and, for a replayed game, its
// record).
export const entryAddress = (id) => `${kFolder}entries/${id}.json`;

// The page of the entry's own game.
export const gameAddress = (id) => `${kFolder}games/${id}`;

// The board page that starts at the entry: a cursor just above it (its score,
// and the number before its own, which no other entry of that score can
// stand between).
export const placeAddress = ({board, score, id}) => `${boardPage(board)}?after=${score}-${id - 1}`;
