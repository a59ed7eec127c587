// The web node's page: xterm.js 3.8 from Debian (node-xterm's modules, loaded here as the
// CommonJS modules they are: libjs-xterm's own browser file only refers to them), an 80x25
// terminal fitted to the window, and one WebSocket to websocketd on the page's own host, which
// runs the program for this caller. The bytes go both ways unchanged: UTF-8, since the node
// names that set to the program.
'use strict';

(function () {
  const kCols = 80, kRows = 25;
  const kMinFont = 4, kMaxFont = 96;

  // The PC's sixteen colours, as the program means them (ANSI order: red before blue).
  const kTheme = {
    foreground: '#aaaaaa', background: '#000000', cursor: '#aaaaaa',
    black: '#000000', red: '#aa0000', green: '#00aa00', yellow: '#aa5500',
    blue: '#0000aa', magenta: '#aa00aa', cyan: '#00aaaa', white: '#aaaaaa',
    brightBlack: '#555555', brightRed: '#ff5555', brightGreen: '#55ff55',
    brightYellow: '#ffff55', brightBlue: '#5555ff', brightMagenta: '#ff55ff',
    brightCyan: '#55ffff', brightWhite: '#ffffff',
  };

  // What on-page keys send: the bytes xterm.js sends for the same keys.
  function keyBytes(name, term) {
    const app = term._core.applicationCursor;
    switch (name) {
      case 'up': return app ? '\x1bOA' : '\x1b[A';
      case 'down': return app ? '\x1bOB' : '\x1b[B';
      case 'enter': return '\r';
      case 'esc': return '\x1b';
    }
    return '';
  }

  /* ---- Debian's xterm.js, module by module ------------------------------------------------- */

  // The address of the module `name` required from the module at `from`.
  function resolve(from, name) {
    return new URL(name.endsWith('.js') ? name : name + '.js', from).href;
  }

  // Fetches the module at `entry` and every module it requires, at once; then runs them as
  // node would (exports, require, module) and gives the entry's exports.
  async function loadModules(entry) {
    const sources = new Map();
    const loads = [];
    const want = (url) => {
      if (sources.has(url)) return;
      sources.set(url, null);
      loads.push(fetch(url).then((r) => {
        if (!r.ok) throw new Error(`${url}: ${r.status}`);
        return r.text();
      }).then((text) => {
        sources.set(url, text);
        for (const m of text.matchAll(/\brequire\("([^"]+)"\)/g)) want(resolve(url, m[1]));
      }));
    };
    want(entry);
    // A module's own requires are asked for before its load ends: once all asked for so far
    // have ended and none was added, all are there.
    for (let n = 0; n < loads.length;) {
      n = loads.length;
      await Promise.all(loads.slice(0, n));
    }
    const ran = new Map();
    const run = (url) => {
      if (ran.has(url)) return ran.get(url).exports;
      const module = {exports: {}};
      ran.set(url, module);
      const body = new Function('exports', 'require', 'module',
                                `${sources.get(url)}\n//# sourceURL=${url}`);
      body(module.exports, (name) => run(resolve(url, name)), module);
      return module.exports;
    };
    return run(entry);
  }

  /* ---- The screen, fitted ----------------------------------------------------------------- */

  // The largest whole font size at which the 80x25 screen and the keys fit the window.
  function fit(term) {
    const keys = document.getElementById('keys');
    const width = window.innerWidth, height = window.innerHeight - keys.offsetHeight;
    const fits = (size) => {
      term.setOption('fontSize', size);
      const d = term._core.renderer.dimensions;
      return d.actualCellWidth * kCols <= width && d.actualCellHeight * kRows <= height;
    };
    let size = kMinFont;
    while (size < kMaxFont && fits(size + 1)) ++size;
    term.setOption('fontSize', size);
    term.refresh(0, kRows - 1);
    window.zokapp.fontSize = size;
  }

  /* ---- The call ------------------------------------------------------------------------------ */

  async function main() {
    const {Terminal} = await loadModules(new URL('xterm/lib/public/Terminal.js', location.href).href);
    const term = new Terminal({
      cols: kCols, rows: kRows, scrollback: 0, cursorBlink: false,
      fontFamily: '"DejaVu Sans Mono", "Liberation Mono", Menlo, Consolas, monospace',
      fontSize: 16, theme: kTheme, drawBoldTextInBrightColors: true,
    });
    const state = window.zokapp;
    state.term = term;
    term.open(document.getElementById('screen'));
    fit(term);
    window.addEventListener('resize', () => fit(term));
    document.fonts.ready.then(() => fit(term));  // a font that came after the first fit

    let socket = null;
    const encoder = new TextEncoder();
    const send = (text) => {
      if (socket && socket.readyState === WebSocket.OPEN) socket.send(encoder.encode(text));
    };
    term.on('data', send);

    const notice = document.getElementById('notice');
    const ended = (text) => {
      state.state = 'ended';
      document.getElementById('notice-text').textContent = text;
      notice.hidden = false;
      document.getElementById('again').focus();
    };
    const connect = () => {
      notice.hidden = true;
      term.reset();
      term.focus();
      state.state = 'connecting';
      state.received = 0;
      const url = new URL('zokapp', location.href);
      url.protocol = location.protocol === 'https:' ? 'wss:' : 'ws:';
      socket = new WebSocket(url.href);
      socket.binaryType = 'arraybuffer';
      const decoder = new TextDecoder('utf-8');
      let opened = false;
      socket.onopen = () => {
        opened = true;
        state.state = 'on';
        ++state.calls;
      };
      socket.onmessage = (m) => {
        const bytes = new Uint8Array(m.data);
        state.received += bytes.length;
        term.write(decoder.decode(bytes, {stream: true}));
      };
      socket.onclose = () => {
        socket = null;
        ended(opened ? 'The call has ended.' :
                       'The node did not answer: it may have as many callers as it takes. Try again later.');
      };
    };
    document.getElementById('again').addEventListener('click', connect);

    // The row of keys: each sends what the key of a keyboard would, and leaves the focus with
    // the screen so that typing goes on there.
    for (const b of document.querySelectorAll('#keys button[data-key]')) {
      b.addEventListener('pointerdown', (e) => e.preventDefault());
      b.addEventListener('click', () => {
        send(keyBytes(b.dataset.key, term));
        term.focus();
      });
    }
    // Full screen with the keyboard locked: the browser then passes on the keys it keeps for
    // itself elsewhere (Ctrl-W, Ctrl-N, and Escape, which leaves full screen when held).
    const full = document.getElementById('full');
    full.addEventListener('pointerdown', (e) => e.preventDefault());
    full.addEventListener('click', async () => {
      try {
        await document.documentElement.requestFullscreen();
        if (navigator.keyboard && navigator.keyboard.lock) await navigator.keyboard.lock();
      } catch (e) {
        // Not offered by this browser: the page goes on as it is.
      }
      term.focus();
    });
    document.getElementById('screen').addEventListener('click', () => term.focus());
    // A call on: leaving the page (Ctrl-W, a closed tab) is asked about first.
    window.addEventListener('beforeunload', (e) => {
      if (state.state === 'on') {
        e.preventDefault();
        e.returnValue = '';
      }
    });
    connect();
  }

  // What the page shows of itself: the terminal, whether a call is on, bytes taken.
  window.zokapp = {term: null, state: 'loading', received: 0, calls: 0, fontSize: 0, error: ''};
  main().catch((e) => {
    window.zokapp.error = String(e);
    const p = document.createElement('p');
    p.className = 'plain';
    p.textContent = `The page could not start: ${e.message}`;
    document.body.prepend(p);
  });
})();
