// Every page the browser tests open reports each breach of its content policy
// (a `securitypolicyviolation` event) on its console; the breaches are kept
// here, for a test to find none.
const kMark = 'content policy violation:';

export const violations = [];

export async function watchContentPolicy(page) {
  page.on('console', (message) => {
    if (message.text().startsWith(kMark)) violations.push(message.text());
  });
  await page.evaluateOnNewDocument((mark) => {
    document.addEventListener('securitypolicyviolation', (event) => {
      console.error(`${mark} ${event.effectiveDirective} refused ${event.blockedURI || 'inline'} ` +
                    `(${event.sourceFile}:${event.lineNumber})`);
    });
  }, kMark);
}
