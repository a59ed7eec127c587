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
import {chromiumOrSkip, decodePng, startChromium} from './chromium.mjs';
import * as lib from './lib.mjs';
import cells from './cells.js';

const here = path.dirname(url.fileURLToPath(import.meta.url));
const args = lib.parseArgs(process.argv.slice(2));
const cols = Number(args.cols), rows = Number(args.rows);

const chromium = chromiumOrSkip();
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

/* ---- Chromium ------------------------------------------------------------------------------ */

const browser = await startChromium(chromium, dir, ['--hide-scrollbars', '--window-size=1280,900']);
const evaluate = browser.evaluate;
const type = (keys) => {
  browser.type(keys);
};

/* ---- Pixels -------------------------------------------------------------------------------- */

const screenshot = (name) => browser.screenshot(path.join(args.shots, `${name}.png`));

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
  await browser.open();
  await browser.page('Page.navigate', {url: `http://127.0.0.1:${port}/?cols=${cols}&rows=${rows}`});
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
await browser.close();
process.exit(status);
