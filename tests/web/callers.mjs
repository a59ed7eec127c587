// The web node's limits, through the installed parts (webnode.mjs):
// - as the unit sets it, one address's calls at once: a caller past them told so, the call
//   ended;
// - with the sysop's calls at once set to 20 and no limit for one address (ZOKAPP_WEB_CALLERS,
//   ZOKAPP_WEB_PER_ADDRESS: every caller here comes from 127.0.0.1), 20 WebSocket callers at
//   once, each typing the PS courier application under initials of its own, each file the PS
//   courier application byte for byte but for the initials; while they are on, a 21st caller
//   refused at the handshake; and a caller whose page is another site's (its Origin not the
//   node's) refused too;
// - with websocketd's own TLS (ZOKAPP_WEB_TLS, a certificate made here with openssl), the page
//   and a call over https and wss;
// - with the idle limit set to 3 s (ZOKAPP_IDLE=0.05), a caller who types nothing: the parting
//   line at its limit, the call ended, the program gone.
//
//   node callers.mjs --cmake PATH --build DIR --zokweb PATH --modules DIR --data DIR
//   node callers.mjs --url URL --files DIR --leader PID --zokweb PATH --modules DIR --data DIR
//
// The second form calls a node running already (webnode.mjs's attachNode), which the sysop
// has set to 20 calls at once and no limit for one address: the 20 callers alone.
//
// Exit status 0 passed, 1 failed, 77 skipped (a part of the node, xterm.js or WebSocket
// missing).
import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import * as lib from './lib.mjs';
import cells from './cells.js';
import {nodeOf, partsOrSkip, startNode} from './webnode.mjs';

const kCallers = 20;
const args = lib.parseArgs(process.argv.slice(2));
if (!args.url) partsOrSkip();
const headless = lib.loadModule(args.modules, '@xterm/headless');
if (!headless || typeof WebSocket !== 'function') {
  console.log(`${headless ? 'node has no WebSocket' : `@xterm/headless is not installed in ${args.modules}`}` +
              ': skipped');
  process.exit(lib.kSkip);
}
const dir = lib.makeTempDir('callers');
const failures = [];
const fail = (what) => failures.push(what);

let node;

// A WebSocket caller from a page of `origin`, its screen read by xterm.js in node. Gives
// {socket, opened (true, or false when refused), io for lib.typeCourier}.
function call(origin, url = node.url) {
  const socket = new WebSocket(url.replace(/^http/, 'ws') + 'zokapp', {headers: {Origin: origin}});
  socket.binaryType = 'arraybuffer';
  const term = new headless.Terminal({cols: 80, rows: 25, scrollback: 0, allowProposedApi: true});
  let total = 0, written = Promise.resolve();
  socket.onmessage = (m) => {
    const b = new Uint8Array(m.data);
    total += b.length;
    written = new Promise((resolve) => term.write(b, resolve));
  };
  const ended = new Promise((resolve) => socket.addEventListener('close', () => resolve({code: 1})));
  const opened = new Promise((resolve) => {
    socket.addEventListener('open', () => resolve(true));
    socket.addEventListener('error', () => resolve(false));
  });
  const io = {
    screen: async () => {
      await written;
      const read = cells.readCells(term);
      return Array.from({length: cells.kRows}, (_, y) => cells.rowText(read, y + 1));
    },
    type: (keys) => socket.send(Buffer.from(keys, 'latin1')),
    bytes: () => total,
    ended,
    look: async () => {},
  };
  return {socket, opened, io};
}

// A node with websocketd's own TLS: its page and a call, over https and wss.
async function tls() {
  const key = path.join(dir, 'web.key'), cert = path.join(dir, 'web.crt');
  const r = spawnSync('openssl', ['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '1',
                                  '-subj', '/CN=127.0.0.1', '-keyout', key, '-out', cert],
                      {encoding: 'utf8'});
  if (r.status !== 0) {
    console.log(`TLS not tried: openssl could not make a certificate (${r.error?.message ?? r.stderr})`);
    return;
  }
  node = await startNode({cmake: args.cmake, build: args.build, dir: path.join(dir, 'tls'),
                          settings: {ZOKAPP_WEB_TLS: `--ssl --sslcert=${cert} --sslkey=${key}`}});
  process.env.NODE_TLS_REJECT_UNAUTHORIZED = '0';  // the certificate made above
  const https = node.url.replace('http:', 'https:');
  const page = await fetch(https).then((p) => p.text()).catch((e) => `${e.message}`);
  const c = call(https.slice(0, -1), https);
  const on = await c.opened;
  if (on) {
    await lib.waitFor(async () => (await c.io.screen()).join('').trim() !== '', 5000,
                      'the opening over wss').catch((e) => fail(e.message));
  }
  const shown = on && (await c.io.screen()).join('').trim() !== '';
  console.log(`TLS: the page over https ${page.includes('zokapp.js') ? 'served' : `NOT served (${page.slice(0, 80)})`}, ` +
              `a call over wss ${shown ? 'shows the opening' : 'FAILED'}`);
  if (!page.includes('zokapp.js') || !shown) fail('websocketd\'s own TLS does not serve the node');
  c.socket.close();
  await lib.waitFor(() => node.programs().length === 0, 5000, 'the call to end')
      .catch((e) => fail(e.message));
}

// A silent caller with an idle limit of 3 s: the parting line and the call's end within 3 to
// 6 s of its start, and its program gone.
async function idle() {
  node = await startNode({cmake: args.cmake, build: args.build, dir: path.join(dir, 'idle'),
                          settings: {ZOKAPP_IDLE: '0.05'}});
  const t0 = Date.now();
  const c = call(node.origin);
  if (!(await c.opened)) return fail('the silent caller got no call');
  const end = await Promise.race([c.io.ended, lib.sleep(10000).then(() => null)]);
  const took = (Date.now() - t0) / 1000;
  const parted = (await c.io.screen()).join('\n').includes('Yeah, that\'s what I thought...');
  await lib.waitFor(() => node.programs().length === 0, 2000, 'the program to end').catch(() => {});
  const left = node.programs().length;
  console.log(`a silent caller, idle limit 3 s: ${end ? `ended after ${took.toFixed(1)} s` : 'NOT ended'}, ` +
              `${parted ? 'the parting line shown' : 'NO parting line'}, ${left} programs left`);
  if (!end || took < 3 || took > 6 || !parted || left) fail('the idle limit did not end the silent call');
  lib.endChild(node.child);
}

// The initials of caller i: AQ, BQ, ... as typed, and the file they name.
const initials = (i) => String.fromCharCode(97 + i) + 'q';
const keys = lib.courierKeys(args.zokweb);
const want = fs.readFileSync(path.join(args.data, 'PS-ZOKAP.CUR'), 'latin1');
// As the unit sets it: one address's calls at once, and one more told so and ended.
async function perAddress() {
  node = await startNode({cmake: args.cmake, build: args.build, dir: path.join(dir, 'default')});
  const most = Number(node.env.ZOKAPP_WEB_PER_ADDRESS);
  const some = Array.from({length: most + 1}, () => call(node.origin));
  await Promise.all(some.map((c) => c.opened));
  // Which caller is past the limit depends on the order the calls came in.
  const told = async () => {
    const out = [];
    for (const c of some) {
      if ((await c.io.screen()).join('').includes('calls at once from one address')) out.push(c);
    }
    return out;
  };
  await lib.waitFor(async () => (await told()).length > 0, 5000, 'a caller past the limit to be told')
      .catch((e) => fail(e.message));
  const past = await told();
  await Promise.all(past.map((c) => Promise.race([c.io.ended, lib.sleep(3000)])));
  const left = node.programs().length;
  const ended = past.filter((c) => c.socket.readyState === WebSocket.CLOSED).length;
  console.log(`${most + 1} callers from one address: ${left} programs on, ${past.length} caller ` +
              `told that the address has its calls, ${ended} of them ended`);
  if (left !== most || past.length !== 1 || ended !== 1) {
    fail(`one address held ${left} calls, not ${most}, and ${past.length} were told`);
  }
  for (const c of some) c.socket.close();
  await lib.waitFor(() => node.programs().length === 0, 5000, 'the calls to end')
      .catch((e) => fail(e.message));
  lib.endChild(node.child);
}

// 20 callers at once, each its own application; one more and a page of another site refused.
async function twenty() {
  node = await nodeOf(args, path.join(dir, 'twenty'),
                      {ZOKAPP_WEB_CALLERS: String(kCallers), ZOKAPP_WEB_PER_ADDRESS: '0'});
  // A node's calls before, to the last process of each, which websocketd counts till then.
  await lib.waitFor(() => node.calls().length === 0, 10000, 'the calls before to end');
  const foreign = call('http://elsewhere.example');
  if (await foreign.opened) fail('a page of another site opened a call');
  else console.log('a caller from http://elsewhere.example: refused');

  // A node's earlier applications under the same names, kept.
  const earlier = Array.from({length: kCallers}, (_, i) => {
    const f = path.join(node.files, `${initials(i).toUpperCase()}-ZOKAP.CUR`);
    return fs.existsSync(f) ? fs.readFileSync(f, 'latin1') : '';
  });
  const t0 = Date.now();
  const callers = Array.from({length: kCallers}, () => call(node.origin));
  const opened = await Promise.all(callers.map((c) => c.opened));
  console.log(`${opened.filter(Boolean).length} of ${kCallers} callers on`);
  if (!opened.every(Boolean)) fail('not every caller got a call');
  await lib.waitFor(() => node.programs().length === kCallers, 10000, `${kCallers} programs`)
      .catch(() => fail(`${node.programs().length} programs on, not ${kCallers}`));
  const extra = call(node.origin);
  if (await extra.opened) fail(`caller ${kCallers + 1} got a call too`);
  else console.log(`caller ${kCallers + 1}: refused while ${kCallers} are on`);

  const runs = callers.map((c, i) => {
    const mine = {...keys, general: keys.general.map((a) => a.prompt.startsWith('Please Enter two initials') ?
                                                      {...a, keys: initials(i) + '\r'} : a)};
    return lib.typeCourier(c.io, mine).catch((e) => fail(`caller ${i + 1}: ${e.message}`));
  });
  await Promise.all(runs);
  console.log(`${kCallers} applications typed at once in ${((Date.now() - t0) / 1000).toFixed(1)} s`);
  let exact = 0;
  for (let i = 0; i < kCallers; ++i) {
    const name = `${initials(i).toUpperCase()}-ZOKAP.CUR`;
    const file = path.join(node.files, name);
    const mine = earlier[i] + want.replace('Initials: PS', `Initials: ${initials(i).toUpperCase()}`);
    if (!fs.existsSync(file)) fail(`no ${name}`);
    else if (fs.readFileSync(file, 'latin1') !== mine) fail(`${name} is not the application typed`);
    else ++exact;
  }
  console.log(`${exact} of ${kCallers} files exact`);
  await lib.waitFor(() => node.programs().length === 0, 5000, 'the programs to end')
      .catch(() => fail(`${node.programs().length} programs still on after the calls`));
  if (node.child) lib.endChild(node.child);
}

try {
  if (!args.url) await perAddress();
  await twenty();
  if (!args.url) await tls();
  if (!args.url) await idle();
} catch (e) {
  fail(e.message);
}
for (const f of failures) console.log(`FAILED: ${f}`);
console.log(failures.length ? 'failed' : 'passed');
if (failures.length && node) console.log(`websocketd's log (the end):\n${node.log().slice(-3000)}`);
process.exit(failures.length ? 1 : 0);
