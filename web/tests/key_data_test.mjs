// The data a key pressed before the terminal takes keys stands for, under
// node's test runner: the keys a console line gives meaning to, as the
// terminal sends them, and nothing for the keys the browser keeps.
import assert from 'node:assert/strict';
import {test} from 'node:test';
import {keyData} from '../key_data.js';

const key = (name, modifiers = {}) => ({key: name, ctrlKey: false, altKey: false, metaKey: false,
                                        isComposing: false, ...modifiers});

test('keys give the data the terminal sends for them', () => {
  const cases = [
    [key('1'), '1'],
    [key('a'), 'a'],
    [key('A', {shiftKey: true}), 'A'],
    [key(' '), ' '],
    [key('¥'), '¥'],
    [key('@', {ctrlKey: true, altKey: true}), '@', 'AltGr types its character'],
    [key('Enter'), '\r'],
    [key('Backspace'), '\x7f'],
    [key('c', {ctrlKey: true}), '\x03'],
    [key('D', {ctrlKey: true, shiftKey: true}), '\x04'],
    [key('z', {ctrlKey: true}), '\x1a'],
    [key('r', {ctrlKey: true}), null, 'the browser\'s reload'],
    [key('1', {altKey: true}), null],
    [key('v', {metaKey: true}), null],
    [key('Tab'), null, 'Tab moves to the page\'s buttons'],
    [key('ArrowUp'), null],
    [key('Shift', {shiftKey: true}), null],
    [key('Dead'), null],
    [key('Process', {isComposing: true}), null],
    [key('a', {isComposing: true}), null],
  ];
  for (const [event, data, what = event.key] of cases) assert.equal(keyData(event), data, what);
});
