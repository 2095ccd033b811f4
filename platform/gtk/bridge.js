// The page side of the page bridge. `invoke` sends the command and its arguments as one JSON text;
// the shell replies through the promise that the message handler returns. The shell learns who
// calls from the web view, so nothing in this script is trusted.
(() => {
  'use strict';
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.brovanite;
  if (!channel || window.__BROVANITE__) return;
  const post = channel.postMessage.bind(channel);
  const invoke = (cmd, args) => {
    if (typeof cmd !== 'string') return Promise.reject(new TypeError('invoke: the command must be a string'));
    let message;
    try {
      message = JSON.stringify({ cmd, args: args === undefined ? {} : args });
    } catch (e) {
      return Promise.reject(e);
    }
    return post(message);
  };
  Object.defineProperty(window, '__BROVANITE__', {
    value: Object.freeze({ invoke }),
    enumerable: false,
    configurable: false,
    writable: false,
  });
})();
