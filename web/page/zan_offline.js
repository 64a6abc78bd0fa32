// Makes the page work offline: once the title is painted, the service worker (sw.js) is
// registered, and it keeps the site's files for the next visit. Nothing here may keep the game
// from playing: a browser without service workers, or one that refuses this one, plays on from
// the network. It runs after zan_page.js has made Module and before zan.js starts the program.
'use strict';

(function () {
  if (!('serviceWorker' in navigator) || !window.Module || !window.Module.zanPage) return;
  const page = window.Module.zanPage;
  const read = page.read;
  let registered = false;

  function register() {
    navigator.serviceWorker.register('sw.js').catch((error) => {
      console.warn(`The page will not be kept for offline play: ${error.message}`);
    });
  }

  // The program's first read of a key comes once its first screen, the title, is written; the
  // frame after it has it painted. Only then does the worker fetch the site's files, so that
  // they never compete with what the title needs. A hidden tab paints no frame to wait for.
  page.read = (...args) => {
    if (!registered) {
      registered = true;
      if (document.visibilityState === 'visible') {
        requestAnimationFrame(() => setTimeout(register, 0));
      } else {
        setTimeout(register, 0);
      }
    }
    return read(...args);
  };
})();
