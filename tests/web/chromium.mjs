// Headless Chromium for the browser tests, driven through the DevTools protocol on a pipe: the
// browser started and ended with the test, a page opened in it, keys pressed on the page as a
// person presses them (key down and key up), clicks, screenshots and their pixels.
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import * as lib from './lib.mjs';

// The first of ZOK_CHROMIUM, chromium, chromium-browser, google-chrome on PATH; null if none.
export function findChromium() {
  const names = [process.env.ZOK_CHROMIUM, 'chromium', 'chromium-browser', 'google-chrome'];
  for (const n of names.filter(Boolean)) {
    if (n.includes('/')) {
      if (fs.existsSync(n)) return n;
      continue;
    }
    for (const d of (process.env.PATH || '').split(':')) {
      const p = path.join(d, n);
      if (d && fs.existsSync(p)) return p;
    }
  }
  return null;
}

// Ends the test as skipped, saying why, when there is no Chromium; else its path.
export function chromiumOrSkip() {
  const chromium = findChromium();
  if (!chromium) {
    console.log('Chromium is not installed (none of ZOK_CHROMIUM, chromium, chromium-browser, ' +
                'google-chrome on PATH; .ci/run installs it): browser test skipped');
    process.exit(lib.kSkip);
  }
  return chromium;
}

// A key as a person presses it: the events of the key's down and up.
const keyEvents = {
  '\r': {key: 'Enter', code: 'Enter', windowsVirtualKeyCode: 13, text: '\r'},
  '\x1b[B': {key: 'ArrowDown', code: 'ArrowDown', windowsVirtualKeyCode: 40},
  '\x1b[A': {key: 'ArrowUp', code: 'ArrowUp', windowsVirtualKeyCode: 38},
  '\x1b': {key: 'Escape', code: 'Escape', windowsVirtualKeyCode: 27},
  '\x7f': {key: 'Backspace', code: 'Backspace', windowsVirtualKeyCode: 8},
  '\t': {key: 'Tab', code: 'Tab', windowsVirtualKeyCode: 9},
  '\x1b[6~': {key: 'PageDown', code: 'PageDown', windowsVirtualKeyCode: 34},
};
// The other keys of a US keyboard that the answers use: key code and code.
const punctuation = {
  ' ': [32, 'Space'], '-': [189, 'Minus'], ',': [188, 'Comma'], '.': [190, 'Period'],
  '/': [191, 'Slash'], ';': [186, 'Semicolon'], '\'': [222, 'Quote'], '=': [187, 'Equal'],
};
const kCtrl = 2, kShift = 8;  // the protocol's modifier bits
function keyOf(k) {
  if (keyEvents[k]) return keyEvents[k];
  const code = k.charCodeAt(0);
  if (k.length === 1 && code >= 1 && code <= 26 && k !== '\r' && k !== '\t') {
    // A Ctrl key: Ctrl held with the letter, as a keyboard gives it.
    const letter = String.fromCharCode(code + 64);
    return {key: letter.toLowerCase(), code: `Key${letter}`, windowsVirtualKeyCode: code + 64,
            modifiers: kCtrl};
  }
  const upper = k.toUpperCase();
  let vk, name;
  if (/^[A-Z0-9]$/.test(upper)) {
    vk = upper.charCodeAt(0), name = /[A-Z]/.test(upper) ? `Key${upper}` : `Digit${k}`;
  } else if (punctuation[k]) {
    [vk, name] = punctuation[k];
  } else {
    throw new Error(`no key for ${JSON.stringify(k)}`);
  }
  const shift = /[A-Z]/.test(k) ? kShift : 0;
  return {key: k, code: name, text: k, unmodifiedText: shift ? k.toLowerCase() : k,
          windowsVirtualKeyCode: vk, modifiers: shift};
}

// The keys of `keys` one at a time; an escape sequence of the table above is one key.
function splitKeys(keys) {
  if (keys in keyEvents) return [keys];
  return [...keys];
}

// Starts Chromium (its profile in `dir`) and gives the means to drive it. `flags`: more
// command-line flags. Every call of a page's method goes to the page last opened.
export async function startChromium(chromium, dir, flags = []) {
  const all = [
    '--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--force-device-scale-factor=1', `--user-data-dir=${path.join(dir, 'profile')}`,
    '--remote-debugging-pipe', ...flags,
  ];
  // Chromium will not start as root with its sandbox; users are not root and keep it.
  if (process.getuid?.() === 0) all.push('--no-sandbox');
  const browser = lib.startChild(chromium, [...all, 'about:blank'],
                                 {stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe']}, true);
  let browserLog = '';
  browser.stdio[2].on('data', (d) => browserLog = (browserLog + d).slice(-4000));

  let nextId = 1;
  const pending = new Map();
  const listeners = [];
  let inbox = '';
  browser.stdio[4].on('data', (d) => {
    inbox += d;
    for (let i; (i = inbox.indexOf('\0')) >= 0;) {
      const msg = JSON.parse(inbox.slice(0, i));
      inbox = inbox.slice(i + 1);
      if (msg.method) {
        for (const l of listeners) l(msg);
        continue;
      }
      const p = pending.get(msg.id);
      if (!p) continue;
      pending.delete(msg.id);
      if (msg.error) p.reject(new Error(`${p.method}: ${msg.error.message}`));
      else p.resolve(msg.result);
    }
  });
  browser.on('exit', (code, signal) => {
    for (const p of pending.values()) {
      p.reject(new Error(`Chromium ended (${code ?? signal}): ${browserLog}`));
    }
    pending.clear();
  });
  const cdp = (method, params = {}, sessionId = undefined) => {
    const id = nextId++;
    return new Promise((resolve, reject) => {
      pending.set(id, {resolve, reject, method});
      browser.stdio[3].write(JSON.stringify({id, method, params, sessionId}) + '\0');
    });
  };
  await cdp('Browser.getVersion');

  const b = {
    cdp,
    session: null,
    target: null,
    // Events of the protocol: listener(message) for each.
    on: (listener) => listeners.push(listener),
    page: (method, params) => cdp(method, params, b.session),
    // A new page (tab) at about:blank, focused.
    async open() {
      ({targetId: b.target} = await cdp('Target.createTarget', {url: 'about:blank'}));
      ({sessionId: b.session} = await cdp('Target.attachToTarget', {targetId: b.target, flatten: true}));
      await b.page('Page.enable');
      await b.page('Emulation.setFocusEmulationEnabled', {enabled: true});
    },
    async evaluate(expression) {
      const r = await b.page('Runtime.evaluate', {expression, returnByValue: true, awaitPromise: true});
      if (r.exceptionDetails) {
        const what = r.exceptionDetails.exception?.description || r.exceptionDetails.text;
        throw new Error(`in the page: ${what} (${expression.slice(0, 200)})`);
      }
      return r.result.value;
    },
    // Presses each key of `keys` in turn, the next once the page has had the one before.
    typing: Promise.resolve(),
    type(keys) {
      for (const k of splitKeys(keys)) {
        const e = keyOf(k);
        b.typing = b.typing
                       .then(() => b.page('Input.dispatchKeyEvent', {type: 'keyDown', ...e}))
                       .then(() => b.page('Input.dispatchKeyEvent', {type: 'keyUp', ...e, text: undefined}));
      }
      return b.typing;
    },
    // A click of the left mouse button at (x, y) of the page.
    async click(x, y) {
      const at = {x, y, button: 'left', clickCount: 1};
      await b.page('Input.dispatchMouseEvent', {type: 'mouseMoved', x, y});
      await b.page('Input.dispatchMouseEvent', {type: 'mousePressed', ...at});
      await b.page('Input.dispatchMouseEvent', {type: 'mouseReleased', ...at});
    },
    async screenshot(file) {
      const r = await b.page('Page.captureScreenshot', {format: 'png'});
      const png = Buffer.from(r.data, 'base64');
      fs.writeFileSync(file, png);
      console.log(`  screenshot: ${file}`);
      return png;
    },
    async close() {
      try {
        await Promise.race([cdp('Browser.close'), lib.sleep(2000)]);
      } catch {}
    },
  };
  return b;
}

// The pixels of a PNG as Chromium writes it (8-bit RGB or RGBA, not interlaced):
// {width, height, at(x, y) -> 0xRRGGBB}.
export function decodePng(buf) {
  let pos = 8, width = 0, height = 0, type = 0;
  const idat = [];
  while (pos < buf.length) {
    const len = buf.readUInt32BE(pos), name = buf.toString('latin1', pos + 4, pos + 8);
    const data = buf.subarray(pos + 8, pos + 8 + len);
    if (name === 'IHDR') {
      width = data.readUInt32BE(0), height = data.readUInt32BE(4), type = data[9];
      if (data[8] !== 8 || (type !== 2 && type !== 6) || data[12] !== 0)
        throw new Error('a PNG this reading does not take');
    } else if (name === 'IDAT') {
      idat.push(data);
    }
    pos += 12 + len;
  }
  const bpp = type === 6 ? 4 : 3, stride = width * bpp;
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const px = Buffer.alloc(height * stride);
  for (let y = 0; y < height; ++y) {
    const f = raw[y * (stride + 1)], line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let i = 0; i < stride; ++i) {
      const a = i >= bpp ? px[y * stride + i - bpp] : 0;
      const b = y > 0 ? px[(y - 1) * stride + i] : 0;
      const c = i >= bpp && y > 0 ? px[(y - 1) * stride + i - bpp] : 0;
      let v = line[i];
      if (f === 1) v += a;
      else if (f === 2) v += b;
      else if (f === 3) v += (a + b) >> 1;
      else if (f === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      px[y * stride + i] = v & 0xff;
    }
  }
  return {width, height, at: (x, y) => {
    const o = y * stride + x * bpp;
    return (px[o] << 16) | (px[o + 1] << 8) | px[o + 2];
  }};
}
