// What the web tests share: their arguments, the program on a pseudo-terminal through zokweb,
// the terminal model's reading of the same bytes, the PS courier application typed in as a
// person would with a look at the screen at five points, and the cleanup of every process they
// start, whatever way they end.
import {spawn, spawnSync} from 'node:child_process';
import {createRequire} from 'node:module';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import cells from './cells.js';

export const kSkip = 77;  // ctest's SKIP_RETURN_CODE for these tests

// --name value pairs.
export function parseArgs(argv) {
  const args = {};
  for (let i = 0; i < argv.length; i += 2) {
    if (!argv[i].startsWith('--') || i + 1 >= argv.length) throw new Error(`bad argument ${argv[i]}`);
    args[argv[i].slice(2)] = argv[i + 1];
  }
  return args;
}

// A package from the folder tools/check installs the pinned versions into; null when it is
// not there.
export function loadModule(modules, name) {
  try {
    return createRequire(path.join(modules, 'package.json'))(name);
  } catch {
    return null;
  }
}

export function moduleVersion(modules, name) {
  try {
    return JSON.parse(fs.readFileSync(path.join(modules, 'node_modules', name, 'package.json')))
        .version;
  } catch {
    return '?';
  }
}

// Processes started here, ended when this process ends.
const children = new Set();
let tempDir = null;
function cleanup() {
  for (const c of children) {
    try {
      process.kill(c.group ? -c.child.pid : c.child.pid, 'SIGKILL');
    } catch {}
  }
  children.clear();
  if (tempDir && !process.env.ZOK_WEB_KEEP) fs.rmSync(tempDir, {recursive: true, force: true});
}
process.on('exit', cleanup);
for (const s of ['SIGINT', 'SIGTERM', 'SIGHUP']) {
  process.on(s, () => process.exit(130));
}

// Starts a process that is ended with this one; `group`: in a process group of its own, all
// of which is ended.
export function startChild(command, args, options = {}, group = false) {
  const child = spawn(command, args, {...options, detached: group});
  const entry = {child, group};
  children.add(entry);
  child.on('exit', () => children.delete(entry));
  return child;
}

export function endChild(child) {
  for (const e of children) {
    if (e.child === child) {
      try {
        process.kill(e.group ? -child.pid : child.pid, 'SIGKILL');
      } catch {}
    }
  }
}

// A directory of this run's, removed at the end (kept with ZOK_WEB_KEEP=1).
export function makeTempDir(name) {
  tempDir = fs.mkdtempSync(path.join(process.env.TMPDIR || os.tmpdir(), `zok-web-${name}.`));
  return tempDir;
}

// The environment the program runs in: a UTF-8 locale and an xterm-like TERM, nothing of the
// caller's terminal (no COLORTERM: the sixteen ANSI colours; no tmux or GNU screen).
export function programEnv() {
  const env = {};
  for (const k of ['PATH', 'HOME', 'TMPDIR']) if (process.env[k]) env[k] = process.env[k];
  env.LANG = 'C.UTF-8';
  env.LC_ALL = 'C.UTF-8';
  env.TERM = 'xterm-256color';
  return env;
}

// The program on a pseudo-terminal of `rows` x `cols` in directory `cwd`: every byte it
// writes goes to onData(buffer); type(string) sends keys.
export function startProgram({zokweb, app, rows, cols, cwd, onData}) {
  const child = startChild(zokweb, ['pty', String(rows), String(cols), app], {
    cwd,
    env: programEnv(),
    stdio: ['pipe', 'pipe', 'inherit'],
  });
  child.stdout.on('data', onData);
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({code, signal})));
  return {
    child,
    exited,
    type: (keys) => child.stdin.write(Buffer.from(keys, 'latin1')),
  };
}

// What the terminal model shows after `bytes` in a window of `cols` x `rows`.
export function modelOf(zokweb, bytes, cols, rows) {
  const r = spawnSync(zokweb, ['model', String(cols), String(rows)], {
    input: bytes,
    maxBuffer: 64 << 20,
  });
  if (r.status !== 0) throw new Error(`zokweb model: status ${r.status}: ${r.stderr}`);
  return JSON.parse(r.stdout);
}

// The PS courier application's questions and answers.
export function courierKeys(zokweb) {
  const r = spawnSync(zokweb, ['keys']);
  if (r.status !== 0) throw new Error(`zokweb keys: status ${r.status}`);
  return JSON.parse(r.stdout);
}

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Waits until `done()` holds, looking every 20 ms, for up to `ms`; throws `what` on time-out.
export async function waitFor(done, ms, what) {
  const end = Date.now() + ms;
  for (;;) {
    if (await done()) return;
    if (Date.now() > end) throw new Error(`waited ${ms} ms in vain for ${what}`);
    await sleep(20);
  }
}

// The PS courier application from the start to the parting line, typed as a person would:
// each key after the screen has answered the one before. `io` is the terminal:
//   io.screen()    the 25 rows of the screen as text, awaited
//   io.type(keys)  types keys (one or more)
//   io.bytes()     how many bytes the program has written so far
//   io.look(name)  a look at the screen once it has settled, awaited
//   io.ended       a promise of the program's end
//   io.menu(key)   types a key at the first menu (io.type unless given)
// The points looked at: the opening's end, the menu, the first general question, a yes/no
// question, the essay, the closing text and the parting line.
export async function typeCourier(io, keys) {
  const limit = Number(process.env.ZOK_WEB_LIMIT || 30) * 1000;
  const has = async (text) => (await io.screen()).some((row) => row.includes(text));
  const expect = (text, ms = limit) => waitFor(() => has(text), ms, `"${text}"`);
  const prompt = async (y) => {
    await waitFor(async () => (await io.screen())[y - 1].includes('Press Enter'), limit,
                  `the press-Enter prompt on row ${y}`);
  };
  // Quiet: nothing written for 300 ms, or 2 s gone (the opening's prompt is animated).
  const settle = async () => {
    let last = -1, since = Date.now();
    await waitFor(() => {
      const n = io.bytes();
      if (n !== last) last = n, since = Date.now();
      return Date.now() - since >= 300;
    }, 2000, 'the screen to settle').catch(() => {});
  };
  // One key at a time, each once the program has answered it (or after 300 ms for a key that
  // changes nothing).
  const typeKeys = async (text) => {
    for (const k of text) {
      const before = io.bytes();
      io.type(k);
      await waitFor(() => io.bytes() > before, 300, 'an answer').catch(() => {});
    }
  };
  const look = async (name) => {
    await settle();
    await io.look(name);
  };

  await prompt(12);
  await look('the opening\'s end');
  io.type('\r');
  await expect('Apply as ZoK Courier');
  await look('the menu');
  const menu = io.menu || io.type;
  await menu('\x1b[B');  // Down: the courier entry
  await settle();
  await menu('\r');
  await expect('So you wanna be a courier');
  await prompt(15);
  io.type('\r');
  await expect('questions *COMPLETELY*.');
  await prompt(15);
  io.type('\r');
  for (const part of [keys.general, keys.courier]) {
    for (const a of part) {
      await expect(a.prompt);
      if (a === keys.general[0]) await look('the first general question');
      if (a === keys.courier[0]) await look('a yes/no question');
      await typeKeys(a.keys);
    }
  }
  const essay = keys.essay[0];
  await expect(essay.prompt);
  await typeKeys(essay.keys.slice(0, -1));
  await look('the essay');
  await typeKeys('\r');
  await expect('Upload this file');
  await prompt(14);
  await look('the closing text');
  io.type('\r');
  // Back at the menu, the courier entry highlighted: up twice, past the first to the fifth, and
  // Q, to leave.
  await expect('Apply as ZoK Courier');
  await settle();
  await typeKeys('kk');
  await settle();
  io.type('q');
  await expect('Yeah, that\'s what I thought...');
  const end = await Promise.race([io.ended, sleep(limit).then(() => null)]);
  if (!end) throw new Error('the program did not end after the parting line');
  await look('the parting line');
  return end;
}

// The checks at each point looked at, and the verdict. In a window of W x H:
// - inside: the 80x25 screen, cell for cell, as the terminal model shows the same bytes in a
//   window of W x H (the two terminals agree);
// - as meant: the same, as the model shows the same bytes in a window of exactly 80x25 (the
//   screen the program draws, whatever the window: a scroll moves the screen's rows alone);
// - outside: every cell beyond the screen as the window opened.
export class Looks {
  constructor({cols, rows}) {
    this.larger = cols > cells.kCols || rows > cells.kRows;
    this.failures = [];
  }

  // `got` as read from xterm.js (cells.readCells), `model` and `exact` the model's reading of
  // the same bytes in the window and in 80x25.
  look(name, bytes, got, model, exact) {
    const d = cells.insideDifferences(got, model);
    const m = this.larger ? cells.insideDifferences(got, exact) : [];
    const out = this.larger ? cells.outsidePainted(got) : '';
    let line = `${name}: ${bytes} bytes; inside ${d.length ? 'DIFFERS from' : 'as'} the model`;
    if (this.larger) {
      line += `; ${m.length ? 'NOT ' : ''}as drawn for 80x25; outside ${out ? 'PAINTED' : 'untouched'}`;
    }
    console.log(line);
    for (const x of d) console.log(`  inside: ${x}`);
    for (const x of m) console.log(`  as drawn for 80x25: ${x}`);
    if (out) console.log(`  outside: ${out}`);
    if (d.length) this.failures.push(`${name}: the screen differs from the model's`);
    if (m.length) this.failures.push(`${name}: the screen is not as drawn for 80x25`);
    if (out) this.failures.push(`${name}: cells outside the screen painted`);
  }

  fail(what) {
    this.failures.push(what);
  }

  // Prints the verdict; the exit status.
  verdict() {
    for (const f of this.failures) console.log(`FAILED: ${f}`);
    console.log(this.failures.length ? 'failed' : 'passed');
    return this.failures.length ? 1 : 0;
  }
}

// The application file against the test data; "" when it is the PS courier application byte
// for byte.
export function fileFault(dir, data) {
  const file = path.join(dir, 'PS-ZOKAP.CUR');
  const want = fs.readFileSync(path.join(data, 'PS-ZOKAP.CUR'));
  if (!fs.existsSync(file)) return 'no PS-ZOKAP.CUR';
  return fs.readFileSync(file).equals(want) ? '' : 'PS-ZOKAP.CUR is not the PS courier application byte for byte';
}
