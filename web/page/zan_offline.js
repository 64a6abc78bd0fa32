// Makes the page work offline: once the title is painted, the service worker (sw.js) is
// registered, and it keeps the site's files for the next visit. Nothing here may keep the game
// from playing: a browser without service workers, or one that refuses this one, plays on from
// the network. It runs after zan_page.js has made Module and before zan.js starts the program.
//
// A new build's worker waits while any tab of the old one is open (a reload of one tab does
// not bring it while another is open): one line below the screen says so, with an Update
// button, which tells the waiting worker to take over. Every tab of the old build then reloads
// itself the moment its worker changes, before it asks the new one for any file.
'use strict';

(function () {
  if (!('serviceWorker' in navigator) || !window.Module || !window.Module.zanPage) return;
  const page = window.Module.zanPage;
  const read = page.read;
  const kUpdateLine = 'A new version is ready: close this game\'s other tabs, or press Update';
  // What sw.js takes from a tab as the word to take over.
  const kTakeOver = 'zan-take-over';
  let registered = false;

  // Served by a worker: a change of worker from now on is a new build taking over. A first
  // visit's tab is claimed by the first worker, which is no change of build.
  let served = navigator.serviceWorker.controller !== null;
  navigator.serviceWorker.addEventListener('controllerchange', () => {
    if (served) location.reload();
    served = true;
  });

  let offered = false;
  function offerUpdate(registration) {
    if (offered || registration.waiting === null || navigator.serviceWorker.controller === null) {
      return;
    }
    offered = true;
    const line = document.createElement('div');
    line.id = 'update';
    line.append(kUpdateLine + ' ');
    const button = document.createElement('button');
    button.type = 'button';
    button.textContent = 'Update';
    button.addEventListener('click', () => {
      button.disabled = true;
      registration.waiting?.postMessage(kTakeOver);
    });
    line.appendChild(button);
    document.getElementById('messages').appendChild(line);
  }

  // A worker already waiting, or one that finishes installing while this tab is open.
  function watchForUpdates(registration) {
    offerUpdate(registration);
    registration.addEventListener('updatefound', () => {
      const worker = registration.installing;
      if (worker === null) return;
      worker.addEventListener('statechange', () => {
        if (worker.state === 'installed') offerUpdate(registration);
      });
    });
  }

  function register() {
    navigator.serviceWorker.register('sw.js').then(watchForUpdates, (error) => {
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
