// The web node in a real browser, through the installed parts: the build installed into a
// staging directory, websocketd started as the installed unit starts it (webnode.mjs), and
// headless Chromium on its page, Debian's xterm.js on it. Two calls on one page:
//
// 1. At 1280x800, the PS courier application typed as key events, the first menu through the
//    page's own keys (Up, Down, Down, Enter); at the seven points the web tests look at, the
//    screen read from xterm.js's buffer cell for cell against the terminal model of the bytes
//    the page received; at the menu a screenshot and the fit (the whole screen in the window
//    at the largest whole font size, black around it, no scroll bars). The file byte for byte,
//    and the page saying that the call has ended.
// 2. "Start again", at a phone's 390x844: the page's Esc at the opening, the screenshot and the
//    fit at the menu, then the keys the program reads from a keyboard (Up, Down, Page Down,
//    Escape, Backspace, Tab, Ctrl-U, Ctrl-X, Ctrl-W, Ctrl-N) in ways whose effect the file
//    shows, each kept from the browser (its default action prevented); the general questions answered, the tab closed in the middle of an answer: the
//    program must be gone within a second, and the file hold the general section after the
//    first call's application.
//
// Every address the page loads must be the node's own.
//
//   node node.mjs --cmake PATH --build DIR --zokweb PATH --data DIR --shots DIR
//   node node.mjs --url URL --files DIR --leader PID --zokweb PATH --data DIR --shots DIR
//
// The second form calls a node running already (under systemd in a machine: webnode.mjs's
// attachNode), whose files may hold applications before the test's, which it leaves alone.
//
// Exit status 0 passed, 1 failed, 77 skipped (no Chromium, or a part of the node missing).
import fs from 'node:fs';
import path from 'node:path';
import url from 'node:url';
import {chromiumOrSkip, decodePng, startChromium} from './chromium.mjs';
import * as lib from './lib.mjs';
import cells from './cells.js';
import {nodeOf, partsOrSkip} from './webnode.mjs';

const here = path.dirname(url.fileURLToPath(import.meta.url));
const args = lib.parseArgs(process.argv.slice(2));
const chromium = chromiumOrSkip();
if (!args.url) partsOrSkip();
const kGeneralBytes = 452;  // the PS courier application's general section (ps_courier.h)

const dir = lib.makeTempDir('node');
fs.mkdirSync(args.shots, {recursive: true});
const looks = new lib.Looks({cols: cells.kCols, rows: cells.kRows});
const node = await nodeOf(args, dir);
const browser = await startChromium(chromium, dir, ['--window-size=1280,800']);
const evaluate = browser.evaluate;

/* ---- What the page loads and receives ------------------------------------------------------- */

let chunks = [], total = 0, closed = null, closedAt = null;
const foreign = [];
const newCall = () => {
  chunks = [], total = 0;
  closed = new Promise((resolve) => closedAt = resolve);
};
browser.on((msg) => {
  const p = msg.params;
  if (msg.method === 'Network.requestWillBeSent' || msg.method === 'Network.webSocketCreated') {
    const u = p.request?.url ?? p.url;
    if (!u.startsWith(node.origin + '/') && !u.startsWith(node.origin.replace(/^http/, 'ws') + '/')) {
      foreign.push(u);
    }
  } else if (msg.method === 'Network.webSocketFrameReceived' && p.response.opcode === 2) {
    const b = Buffer.from(p.response.payloadData, 'base64');
    chunks.push(b);
    total += b.length;
  } else if (msg.method === 'Network.webSocketClosed') {
    closedAt({code: 1});  // the program's end, as the page sees it
  } else if (msg.method === 'Page.javascriptDialogOpening') {
    browser.page('Page.handleJavaScriptDialog', {accept: true}).catch(() => {});
  }
});

const readCells = () => evaluate('zokCells.readCells38(zokapp.term)');
const screenRows = () => evaluate(
    '(() => { const r = zokCells.readCells38(zokapp.term); ' +
    'return Array.from({length: 25}, (_, y) => zokCells.rowText(r, y + 1)); })()');
// Everything received is on the terminal: the page has taken it, xterm.js has parsed it.
const caughtUp = () => lib.waitFor(async () => evaluate(
    `zokapp.received === ${total} && zokapp.term._core.writeBuffer.length === 0 && ` +
    '!zokapp.term._core._writeInProgress'), 10000, 'the page to take every byte');

// The centre of an element of the page.
async function centre(selector) {
  const r = await evaluate(`(() => { const r = document.querySelector(${JSON.stringify(selector)})` +
                           '.getBoundingClientRect(); return {x: r.x + r.width / 2, y: r.y + r.height / 2}; })()');
  return r;
}
let touch = false;
// A click, or on a phone a tap, on an element.
async function press(selector) {
  const {x, y} = await centre(selector);
  if (!touch) return browser.click(x, y);
  await browser.page('Input.dispatchTouchEvent', {type: 'touchStart', touchPoints: [{x, y}]});
  await browser.page('Input.dispatchTouchEvent', {type: 'touchEnd', touchPoints: []});
}
const onPage = {'\x1b[A': 'up', '\x1b[B': 'down', '\r': 'enter', '\x1b': 'esc'};
const pageKey = (k) => press(`#keys button[data-key=${onPage[k]}]`);

/* ---- The fit, measured ----------------------------------------------------------------------- */

// Faults of the page at this size: the screen not whole in the window, a larger whole font
// size that would fit too, scroll bars, a pixel that is not black outside the screen and the
// keys, a cell of the screen with a glyph or a colour in it that has no pixel lit.
async function fitFaults(label, name) {
  const g = await evaluate(`(() => {
    const s = document.querySelector('#screen .xterm-screen').getBoundingClientRect();
    const k = document.getElementById('keys').getBoundingClientRect();
    const v = document.querySelector('#screen .xterm-viewport');
    const t = zokapp.term, n = zokapp.fontSize, d = t._core.renderer.dimensions;
    const g = {w: innerWidth, h: innerHeight, s: s.toJSON(), k: k.toJSON(), font: n,
               cw: d.actualCellWidth, ch: d.actualCellHeight, dpr: devicePixelRatio,
               scrollW: document.documentElement.scrollWidth,
               scrollH: document.documentElement.scrollHeight,
               bar: v.offsetWidth - v.clientWidth};
    t.setOption('fontSize', n + 1);
    g.cw1 = d.actualCellWidth, g.ch1 = d.actualCellHeight;
    t.setOption('fontSize', n);
    t.refresh(0, t.rows - 1);
    return g;
  })()`);
  await lib.sleep(200);  // the screen drawn again at its size
  const png = await browser.screenshot(path.join(args.shots, `${name}.png`));
  const faults = [];
  const {s, k} = g;
  console.log(`${label}: window ${g.w}x${g.h} (x${g.dpr}), font ${g.font} px, cell ${g.cw.toFixed(2)}x` +
              `${g.ch.toFixed(2)}, screen ${s.width.toFixed(0)}x${s.height.toFixed(0)} at ` +
              `${s.x.toFixed(0)},${s.y.toFixed(0)}, keys ${k.y.toFixed(0)}-${k.bottom.toFixed(0)}`);
  if (s.x < 0 || s.y < 0 || s.right > g.w || s.bottom > k.y || k.x < 0 || k.right > g.w ||
      k.bottom > g.h)
    faults.push('the screen or the keys reach out of the window, or overlap');
  if (Math.abs(s.width - 80 * g.cw) > 1 || Math.abs(s.height - 25 * g.ch) > 1)
    faults.push(`the screen is ${s.width}x${s.height}, not 80x25 cells`);
  if (80 * g.cw1 <= g.w && 25 * g.ch1 <= g.h - k.height)
    faults.push(`font ${g.font + 1} px would fit as well`);
  if (g.scrollW > g.w || g.scrollH > g.h || g.bar !== 0)
    faults.push(`scroll bars (page ${g.scrollW}x${g.scrollH}, the screen's bar ${g.bar} px)`);
  const img = decodePng(png);
  const px = (v) => Math.round(v * g.dpr);
  const inside = (x, y, r, m) => x >= px(r.x) - m && x < px(r.right) + m && y >= px(r.y) - m &&
                                  y < px(r.bottom) + m;
  let lit = 0;
  for (let y = 0; y < img.height; ++y) {
    for (let x = 0; x < img.width; ++x) {
      if (!inside(x, y, s, 1) && !inside(x, y, k, 1) && img.at(x, y) !== 0) ++lit;
    }
  }
  if (lit) faults.push(`${lit} pixels not black outside the screen and the keys`);
  const read = await readCells();
  let empty = 0, seen = 0;
  for (let i = 0; i < 80 * 25; ++i) {
    const cx = i % 80, cy = Math.floor(i / 80);
    const [cp, , bg] = read.cells[i];
    if ((cp === 0 || cp === 32) && (bg === -1 || bg === 0)) continue;
    ++seen;
    let any = false;
    for (let y = px(s.y + cy * g.ch); y < px(s.y + (cy + 1) * g.ch) && !any; ++y) {
      for (let x = px(s.x + cx * g.cw); x < px(s.x + (cx + 1) * g.cw) && !any; ++x) {
        any = img.at(x, y) !== 0;
      }
    }
    if (!any) ++empty;
  }
  console.log(`  ${seen} cells with a glyph or a colour, ${empty} of them black in the ` +
              `screenshot; ${lit} pixels lit outside`);
  if (!seen || empty) faults.push(`${empty} of ${seen} cells with something in them drawn black`);
  for (const f of faults) looks.fail(`${label}: ${f}`);
}

/* ---- The two calls --------------------------------------------------------------------------- */

const keys = lib.courierKeys(args.zokweb);
const want = fs.readFileSync(path.join(args.data, 'PS-ZOKAP.CUR'));
const fileNow = () => {
  const f = path.join(node.files, 'PS-ZOKAP.CUR');
  return fs.existsSync(f) ? fs.readFileSync(f) : Buffer.alloc(0);
};
const earlier = fileNow();  // a node's earlier applications, kept
const io = {
  screen: screenRows,
  type: (k) => {
    browser.type(k);
  },
  bytes: () => total,
  menu: async (k) => {
    // The page's keys: Up (to the fifth entry) and Down twice where the application moves
    // Down once, and Enter.
    for (const key of k === '\x1b[B' ? ['\x1b[A', '\x1b[B', '\x1b[B'] : [k]) {
      await pageKey(key);
      await lib.sleep(150);
    }
  },
  get ended() {
    return closed;
  },
  look: async (name) => {
    await caughtUp();
    const bytes = Buffer.concat(chunks);
    const model = lib.modelOf(args.zokweb, bytes, cells.kCols, cells.kRows);
    const got = await readCells();
    const raw = cells.insideDifferences(got, model, 2000).length;
    if (raw) console.log(`  ${name}: the buffer's own colours: ${raw} cells differ before drawing`);
    looks.look(name, bytes.length, drawn(got), drawn(model), drawn(model));
    if (name === 'the menu') await fitFaults('desktop', 'node-menu-1280x800');
  },
};
// Cells with the colours the page draws them in: its theme's default foreground and
// background are the PC's light grey and black, so a default colour is that colour (xterm.js
// 3.8 gives a row that a scroll brings in the default background, not the current one).
function drawn(read) {
  const cells = read.cells.map(([cp, fg, bg, ...rest]) => [cp, fg === -1 ? 7 : fg, bg === -1 ? 0 : bg,
                                                          ...rest]);
  return {...read, cells};
}
const has = async (text) => (await screenRows()).some((row) => row.includes(text));
const expect = (text) => lib.waitFor(() => has(text), 30000, `"${text}"`);
// Types `k` and waits for the screen to answer (or 300 ms for a key that changes nothing).
async function key(k) {
  const before = total;
  await browser.type(k);
  await lib.waitFor(() => total > before, 300, 'an answer').catch(() => {});
}

try {
  await browser.open();
  await browser.page('Network.enable');
  await browser.page('Emulation.setDeviceMetricsOverride',
                     {width: 1280, height: 800, deviceScaleFactor: 1, mobile: false});
  newCall();
  await browser.page('Page.navigate', {url: node.url});
  await lib.waitFor(async () => {
    try {
      return await evaluate('window.zokapp !== undefined && zokapp.state === "on"');
    } catch {
      return false;
    }
  }, 20000, 'the page to open a call');
  await evaluate(fs.readFileSync(path.join(here, 'cells.js'), 'utf8'));
  console.log(`xterm.js ${await evaluate('zokapp.term._core.constructor.name')} from ` +
              '/usr/share/nodejs/xterm (Debian\'s node-xterm 3.8.1)');

  // 1. The application.
  await lib.typeCourier(io, keys);
  await lib.waitFor(async () => evaluate('zokapp.state === "ended" && ' +
                                         '!document.getElementById("notice").hidden'),
                    5000, 'the page to say the call has ended');
  console.log(`call 1: the page says "${await evaluate('document.getElementById("notice-text").textContent')}"`);
  if (!fileNow().equals(Buffer.concat([earlier, want]))) {
    looks.fail('call 1: PS-ZOKAP.CUR is not the PS courier application byte for byte');
  }

  // 2. Again, on a phone.
  touch = true;
  await browser.page('Emulation.setDeviceMetricsOverride',
                     {width: 390, height: 844, deviceScaleFactor: 3, mobile: true});
  await browser.page('Emulation.setTouchEmulationEnabled', {enabled: true});
  await lib.sleep(300);
  newCall();
  await press('#again');
  await lib.waitFor(async () => (await screenRows())[11].includes('Press Enter'), 30000,
                    'the opening\'s prompt');
  await pageKey('\x1b');
  await expect('Apply as ZoK Courier');
  await lib.sleep(300);
  await caughtUp();
  await fitFaults('phone', 'node-menu-390x844');
  // Whether the page kept each key that is not a character from the browser (its default
  // action prevented; a character comes through the input's own events).
  await evaluate(`window.zokKeys = []; window.addEventListener('keydown', (e) =>
    setTimeout(() => zokKeys.push([e.key, e.ctrlKey, e.defaultPrevented])), true); 0`);
  for (const k of ['\x1b[A', '\x1b[B', '\x1b[B']) await key(k);  // to the courier entry
  await key('\x1b[6~');  // Page Down: chosen at once
  const prompt = () => lib.waitFor(async () => (await screenRows())[14].includes('Press Enter'),
                                   30000, 'the introduction\'s prompt');
  await expect('So you wanna be a courier');
  await prompt();
  await key('\x1b');  // any key at the introduction's prompt
  await expect('questions *COMPLETELY*.');
  await prompt();
  await key('\r');
  await expect(keys.general[0].prompt);
  // Each key's effect undone by another: what is typed in the end is the handle alone.
  for (const k of ['a', 'b', '\x7f', '\x7f', 'c', 'd', '\x15', 'e', '\t', 'f', '\x18', 'g', ' ',
                   'h', '\x17', '\x17']) {
    await key(k);
  }
  for (const k of keys.general[0].keys.replace('\r', '\x0e')) await key(k);  // Ctrl-N: Enter
  const kept = await evaluate('zokKeys');
  const named = kept.filter(([k, ctrl]) => ctrl || k.length > 1);
  const let_through = named.filter(([, , prevented]) => !prevented).map(([k, ctrl]) => (ctrl ? 'Ctrl-' : '') + k);
  console.log(`call 2: ${named.length} keys typed that are no character ` +
              `(${named.map(([k, ctrl]) => (ctrl ? 'Ctrl-' : '') + k).join(' ')}), ${let_through.length} ` +
              `left to the browser${let_through.length ? `: ${let_through.join(' ')}` : ''}`);
  if (let_through.length) looks.fail('call 2: keys left to the browser as well');
  for (const a of keys.general.slice(1)) {
    await expect(a.prompt);
    for (const k of a.keys) await key(k);
  }
  for (const a of keys.courier.slice(0, 2)) {
    await expect(a.prompt);
    for (const k of a.keys) await key(k);
  }
  await expect(keys.courier[2].prompt);
  for (const k of 'Nothing at') await key(k);
  await caughtUp();
  const on = node.programs();
  const t0 = Date.now();
  await browser.cdp('Target.closeTarget', {targetId: browser.target});
  let gone = null;
  await lib.waitFor(() => {
    if (node.programs().length === 0) gone = Date.now() - t0;
    return gone !== null;
  }, 5000, 'the program to end').catch(() => {});
  console.log(`call 2: the tab closed mid-answer with ${on.length} program(s) on; ` +
              (gone === null ? 'still there after 5 s' : `gone ${gone} ms later`));
  if (on.length !== 1) looks.fail(`call 2: ${on.length} programs on before the tab closed`);
  if (gone === null || gone > 1000) looks.fail('call 2: the program did not end within a second');
  const whole = Buffer.concat([earlier, want, want.subarray(0, kGeneralBytes)]);
  if (!fileNow().equals(whole)) {
    looks.fail(`call 2: PS-ZOKAP.CUR is ${fileNow().length} bytes, not the first call's ` +
               `application and the general section (${whole.length} bytes)`);
  }
} catch (e) {
  looks.fail(e.message);
  try {
    for (const row of await screenRows()) console.log(`  |${row}|`);
  } catch {}
}
console.log(`addresses from outside the node: ${foreign.length ? foreign.join(' ') : 'none'}`);
if (foreign.length) looks.fail('the page loaded something from outside the node');
const status = looks.verdict();
if (status) console.log(`websocketd's log (the end):\n${node.log().slice(-3000)}`);
await browser.close();
process.exit(status);
