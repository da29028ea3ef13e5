// Registers the service worker that keeps the site for play without the
// network. It waits until the page has loaded, so that the first visit's own
// files come first. Browsers offer service workers only in a secure context:
// https, or http from this computer (localhost, 127.0.0.1).

function register() {
  navigator.serviceWorker.register('service_worker.js').catch((failure) => {
    // The page plays on as before; only the offline copy is missing.
    console.warn(`The page cannot be kept for offline play: ${failure.message}`);
  });
}

if ('serviceWorker' in navigator) {
  if (document.readyState === 'complete') register();
  else window.addEventListener('load', register, {once: true});
}
