// The parts of the page that join it after the game's first screen: they wait
// in templates, since laying them out at the start would hold that screen up.
// `firstScreen` settles once the terminal has drawn the first screen, or once
// it cannot.

let firstScreenDone;
export const firstScreen = new Promise((done) => {
  firstScreenDone = done;
});

// Says that the first screen is drawn, or that none will be.
export function firstScreenDrawn() {
  firstScreenDone();
}

// Puts the content of the template `id` on the page in the template's place,
// the first time only.
export function placeTemplate(id) {
  const template = document.getElementById(id);
  if (template) template.replaceWith(template.content);
}
