// The program in a real browser: a page with xterm.js (the browser build of @xterm/xterm,
// page.html) served on a loopback port and bridged to the program on a pseudo-terminal of the
// page's size, driven by headless Chromium through the DevTools protocol with the keys of the
// PS courier application, each key a key event on the page. At each point looked at, the cells
// read from the page go through lib.mjs's Looks (the 80x25 screen as the terminal model shows
// the bridge's bytes, every cell outside it as the page opened); the menu and the first general
// question are also taken as screenshots (into --shots), and in a page wider than the screen
// the pixels right of column 80 and below row 25 must all be the page's background.
//
//   node browser.mjs --zokweb PATH --app PATH --modules DIR --data DIR --cols N --rows N
//                    --shots DIR
//
// Chromium is the first of ZOK_CHROMIUM, chromium, chromium-browser, google-chrome on PATH.
// Exit status 0 passed, 1 failed, 77 skipped (no Chromium, or xterm.js not installed).
import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import url from 'node:url';
import zlib from 'node:zlib';
import * as lib from './lib.mjs';
import cells from './cells.js';

const here = path.dirname(url.fileURLToPath(import.meta.url));
const args = lib.parseArgs(process.argv.slice(2));
const cols = Number(args.cols), rows = Number(args.rows);

function findChromium() {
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

const chromium = findChromium();
if (!chromium) {
  console.log('Chromium is not installed (none of ZOK_CHROMIUM, chromium, chromium-browser, ' +
              'google-chrome on PATH; .ci/run installs it): browser test skipped');
  process.exit(lib.kSkip);
}
const xtermDir = path.join(args.modules, 'node_modules', '@xterm', 'xterm');
if (!fs.existsSync(path.join(xtermDir, 'lib', 'xterm.js'))) {
  console.log(`@xterm/xterm is not installed in ${args.modules} (tools/check installs it ` +
              'with npm): browser test skipped');
  process.exit(lib.kSkip);
}
const version = spawnSync(chromium, ['--version'], {encoding: 'utf8'}).stdout.trim();
console.log(`node ${process.version}, @xterm/xterm ${lib.moduleVersion(args.modules, '@xterm/xterm')}, ` +
            `${version}, page ${cols}x${rows}`);

const dir = lib.makeTempDir(`browser-${cols}x${rows}`);
const work = path.join(dir, 'work');
fs.mkdirSync(work);
fs.mkdirSync(args.shots, {recursive: true});
const looks = new lib.Looks({cols, rows});

/* ---- The program and the bridge ---------------------------------------------------------- */

const chunks = [];
let total = 0;
let ended = false;
const waiting = new Set();  // long polls waiting for output
function wake() {
  for (const w of waiting) w();
  waiting.clear();
}
const program = lib.startProgram({
  zokweb: args.zokweb, app: args.app, rows, cols, cwd: work,
  onData: (b) => {
    chunks.push(b);
    total += b.length;
    wake();
  },
});
program.exited.then(() => {
  ended = true;
  wake();
});

const files = {
  '/': [path.join(here, 'page.html'), 'text/html; charset=utf-8'],
  '/xterm.js': [path.join(xtermDir, 'lib', 'xterm.js'), 'text/javascript'],
  '/xterm.css': [path.join(xtermDir, 'css', 'xterm.css'), 'text/css'],
  '/cells.js': [path.join(here, 'cells.js'), 'text/javascript'],
};
const server = http.createServer((req, res) => {
  const u = new URL(req.url, 'http://127.0.0.1');
  if (req.method === 'GET' && files[u.pathname]) {
    const [file, type] = files[u.pathname];
    res.writeHead(200, {'content-type': type, 'cache-control': 'no-store'});
    res.end(fs.readFileSync(file));
  } else if (req.method === 'GET' && u.pathname === '/out') {
    const from = Number(u.searchParams.get('from'));
    const answer = () => {
      if (from >= total && ended) {
        res.writeHead(410).end();
      } else {
        res.writeHead(200, {'content-type': 'application/octet-stream', 'cache-control': 'no-store'});
        res.end(Buffer.concat(chunks).subarray(from));
      }
    };
    if (from < total || ended) return answer();
    const timer = setTimeout(() => {
      waiting.delete(answer);
      answer();
    }, 5000);
    waiting.add(() => {
      clearTimeout(timer);
      answer();
    });
  } else if (req.method === 'POST' && u.pathname === '/in') {
    const body = [];
    req.on('data', (d) => body.push(d));
    req.on('end', () => {
      if (!ended) program.child.stdin.write(Buffer.concat(body));
      res.writeHead(204).end();
    });
  } else {
    res.writeHead(404).end();
  }
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const port = server.address().port;
process.on('exit', () => server.close());

/* ---- Chromium through the DevTools protocol on a pipe ------------------------------------ */

const flags = [
  '--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
  '--hide-scrollbars', '--window-size=1280,900', '--force-device-scale-factor=1',
  `--user-data-dir=${path.join(dir, 'profile')}`, '--remote-debugging-pipe',
];
// Chromium will not start as root with its sandbox; users are not root and keep it.
if (process.getuid?.() === 0) flags.push('--no-sandbox');
const browser = lib.startChild(chromium, [...flags, 'about:blank'],
                               {stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe']}, true);
let browserLog = '';
browser.stdio[2].on('data', (d) => browserLog = (browserLog + d).slice(-4000));

let nextId = 1;
const pending = new Map();
let inbox = '';
browser.stdio[4].on('data', (d) => {
  inbox += d;
  for (let i; (i = inbox.indexOf('\0')) >= 0;) {
    const msg = JSON.parse(inbox.slice(0, i));
    inbox = inbox.slice(i + 1);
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
function cdp(method, params = {}, sessionId = undefined) {
  const id = nextId++;
  return new Promise((resolve, reject) => {
    pending.set(id, {resolve, reject, method});
    browser.stdio[3].write(JSON.stringify({id, method, params, sessionId}) + '\0');
  });
}

let session;
const page = (method, params) => cdp(method, params, session);
async function evaluate(expression) {
  const r = await page('Runtime.evaluate', {expression, returnByValue: true, awaitPromise: true});
  if (r.exceptionDetails) throw new Error(`in the page: ${r.exceptionDetails.text} (${expression})`);
  return r.result.value;
}

// A key as a person presses it: the key's down and up events on the page.
const keyEvents = {
  '\r': {key: 'Enter', code: 'Enter', windowsVirtualKeyCode: 13, text: '\r'},
  '\x1b[B': {key: 'ArrowDown', code: 'ArrowDown', windowsVirtualKeyCode: 40},
};
// The other keys of a US keyboard that the answers use: key code and code.
const punctuation = {
  ' ': [32, 'Space'], '-': [189, 'Minus'], ',': [188, 'Comma'], '.': [190, 'Period'],
  '/': [191, 'Slash'], ';': [186, 'Semicolon'], '\'': [222, 'Quote'], '=': [187, 'Equal'],
};
function keyOf(k) {
  if (keyEvents[k]) return keyEvents[k];
  const upper = k.toUpperCase();
  let vk, code;
  if (/^[A-Z0-9]$/.test(upper)) {
    vk = upper.charCodeAt(0), code = /[A-Z]/.test(upper) ? `Key${upper}` : `Digit${k}`;
  } else if (punctuation[k]) {
    [vk, code] = punctuation[k];
  } else {
    throw new Error(`no key for ${JSON.stringify(k)}`);
  }
  const shift = /[A-Z]/.test(k) ? 8 : 0;
  return {key: k, code, text: k, unmodifiedText: shift ? k.toLowerCase() : k,
          windowsVirtualKeyCode: vk, modifiers: shift};
}
let typing = Promise.resolve();
function type(keys) {
  // The driver's keys one key at a time; an escape sequence is one key.
  const list = keys in keyEvents ? [keys] : [...keys];
  for (const k of list) {
    const e = keyOf(k);
    typing = typing
                 .then(() => page('Input.dispatchKeyEvent', {type: 'keyDown', ...e}))
                 .then(() => page('Input.dispatchKeyEvent', {type: 'keyUp', ...e, text: undefined}));
  }
}

/* ---- Pixels -------------------------------------------------------------------------------- */

// The pixels of a PNG as Chromium writes it (8-bit RGB or RGBA, not interlaced).
function decodePng(buf) {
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

async function screenshot(name) {
  const r = await page('Page.captureScreenshot', {format: 'png'});
  const file = path.join(args.shots, `${name}.png`);
  const png = Buffer.from(r.data, 'base64');
  fs.writeFileSync(file, png);
  console.log(`  screenshot: ${file}`);
  return png;
}

// "" when every pixel of the terminal's screen right of column 80 and below row 25 is the
// page's background (black), else how many are not and their commonest colours.
async function pixelsOutside(png) {
  const g = await evaluate('zokGeometry()');
  const img = decodePng(png);
  const cw = g.width / g.cols, ch = g.height / g.rows;
  const x80 = Math.ceil(g.left + cells.kCols * cw) + 1, y25 = Math.ceil(g.top + cells.kRows * ch) + 1;
  const right = Math.floor(g.left + g.width), bottom = Math.floor(g.top + g.height);
  const seen = new Map();
  let n = 0;
  for (let y = Math.floor(g.top); y < bottom && y < img.height; ++y) {
    for (let x = y < y25 ? x80 : Math.floor(g.left); x < right && x < img.width; ++x) {
      const c = img.at(x, y);
      if (c === 0) continue;
      ++n;
      seen.set(c, (seen.get(c) || 0) + 1);
    }
  }
  if (n === 0) return '';
  const top = [...seen].sort((a, b) => b[1] - a[1]).slice(0, 3)
                  .map(([c, k]) => `#${c.toString(16).padStart(6, '0')} x${k}`);
  return `${n} pixels not the background right of column 80 or below row 25 (${top.join(', ')})`;
}

/* ---- The run ------------------------------------------------------------------------------- */

const shots = {'the menu': 'menu', 'the first general question': 'question'};
try {
  await cdp('Browser.getVersion');
  const {targetId} = await cdp('Target.createTarget', {url: 'about:blank'});
  ({sessionId: session} = await cdp('Target.attachToTarget', {targetId, flatten: true}));
  await page('Page.enable');
  await page('Emulation.setFocusEmulationEnabled', {enabled: true});
  await page('Page.navigate', {url: `http://127.0.0.1:${port}/?cols=${cols}&rows=${rows}`});
  await lib.waitFor(async () => {
    try {
      return await evaluate('typeof zokRead === "function" && zokWritten > 0');
    } catch {
      return false;
    }
  }, 20000, 'the page to show the program');
  const io = {
    screen: () => evaluate('zokScreen()'),
    type,
    bytes: () => total,
    ended: program.exited,
    look: async (name) => {
      // Everything the bridge has had, written on the page.
      await lib.waitFor(async () => (await evaluate('zokWritten')) === total, 10000,
                        'the page to take every byte');
      const bytes = Buffer.concat(chunks);
      const got = await evaluate('zokRead()');
      looks.look(name, bytes.length, got, lib.modelOf(args.zokweb, bytes, cols, rows),
                 lib.modelOf(args.zokweb, bytes, cells.kCols, cells.kRows));
      if (shots[name]) {
        const png = await screenshot(`${shots[name]}-${cols}x${rows}`);
        if (looks.larger) {
          const p = await pixelsOutside(png);
          console.log(`  pixels outside: ${p || 'all the background'}`);
          if (p) looks.fail(`${name}: pixels outside the screen painted`);
        }
      }
    },
  };
  const end = await lib.typeCourier(io, lib.courierKeys(args.zokweb));
  if (end.code !== 1) looks.fail(`the program ended with ${JSON.stringify(end)}, not status 1`);
  const fault = lib.fileFault(work, args.data);
  if (fault) looks.fail(fault);
} catch (e) {
  looks.fail(e.message);
  try {
    for (const row of await evaluate('zokScreen()')) console.log(`  |${row}|`);
  } catch {}
}
const status = looks.verdict();
try {
  await Promise.race([cdp('Browser.close'), lib.sleep(2000)]);
} catch {}
process.exit(status);
