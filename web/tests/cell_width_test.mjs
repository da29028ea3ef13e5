// The width rule alone, under node's test runner.
import assert from 'node:assert/strict';
import {test} from 'node:test';
import {cellsOf, codePage932Widths} from '../cell_width.js';
import {shiftJisBytes} from '../shift_jis.js';

test('a character takes as many cells as it has Shift-JIS bytes, others their usual width', () => {
  const cases = [
    ['a', 1, 'ASCII'],
    ['ｱ', 1, 'half-width katakana, one byte'],
    ['植', 2, 'kanji, two bytes'],
    ['◎', 2, 'a two-byte symbol the usual rule makes narrow'],
    ['…', 2, 'a two-byte ellipsis the usual rule makes narrow'],
    ['Ж', 2, 'Cyrillic, two bytes'],
    ['한', 2, 'Hangul, not in Shift-JIS: usually wide'],
    ['é', 1, 'not in Shift-JIS: usually narrow'],
    ['\u0301', 0, 'a combining mark'],
    ['\t', 0, 'a control character'],
    ['\x7f', 0, 'DEL'],
  ];
  for (const [character, cells, what] of cases) {
    assert.equal(cellsOf(character.codePointAt(0)), cells, what);
  }
});

test('the rule as the terminal takes it: width in bits 1-2, and a mark joins the character before', () => {
  const wide = codePage932Widths.charProperties('◎'.codePointAt(0), 0);
  assert.equal(wide, 2 << 1);
  // A combining mark after a wide character joins it and keeps its width.
  assert.equal(codePage932Widths.charProperties(0x301, wide), (2 << 1) | 1);
  // At the start of a line it joins nothing.
  assert.equal(codePage932Widths.charProperties(0x301, 0), 0);
  assert.equal(codePage932Widths.wcwidth('…'.codePointAt(0)), 2);
});

test('the game\'s characters, as the build lists them, have the bytes the browser\'s decoder gives them', async () => {
  const generated = process.env.PAKUPAKU_GENERATED;
  const {shownCharacterBytes} = await import(new URL(`file://${generated}/shown_characters.js`));
  assert.ok(Object.keys(shownCharacterBytes).length > 50);
  for (const [character, bytes] of Object.entries(shownCharacterBytes)) {
    assert.equal(shiftJisBytes(character)?.length, bytes, character);
  }
});
