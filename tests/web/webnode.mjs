// The web node as the package installs it, for the tests that call it: either one running
// already (attachNode: under systemd in a machine, say), or a staged install of the build (`cmake --install --prefix`, so that the wrapper and the unit name the staged program,
// wrapper and page), and websocketd started as the installed unit starts it: its ExecStart
// with its Environment= lines, on a free loopback port (ZOKAPP_WEB_PORT, ZOKAPP_WEB_ADDRESS),
// the files and the slots of the callers' addresses in directories of the test's in place of
// /var/lib/zokapp and /run/zokapp-web.
import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import * as lib from './lib.mjs';

// Ends the test as skipped, saying why, when a part the node is made of is missing.
export function partsOrSkip() {
  const parts = [
    ['/usr/bin/websocketd', 'websocketd'],
    ['/usr/share/nodejs/xterm/lib/public/Terminal.js', 'node-xterm'],
    ['/usr/share/javascript/xterm/xterm.css', 'libjs-xterm'],
  ];
  for (const [file, pkg] of parts) {
    if (!fs.existsSync(file)) {
      console.log(`${file} is missing (tools/check installs ${pkg}): web node test skipped`);
      process.exit(lib.kSkip);
    }
  }
}

// The words of a unit's command line as systemd splits them: blanks between words, double
// quotes around a word with blanks, ${NAME} replaced by the environment's value, and a word
// $NAME by the value's own words (none when it is empty).
export function splitCommand(line, env) {
  const words = [];
  let word = null, quoted = false;
  for (let i = 0; i < line.length; ++i) {
    const c = line[i];
    const whole = word === null && !quoted && /^\$([A-Z_]+)(\s|$)/.exec(line.slice(i));
    if (whole) {
      words.push(...(env[whole[1]] ?? '').split(/\s+/).filter(Boolean));
      i += whole[1].length;
    } else if (c === '"') {
      quoted = !quoted;
      word = word ?? '';
    } else if (!quoted && /\s/.test(c)) {
      if (word !== null) words.push(word);
      word = null;
    } else if (c === '$' && line[i + 1] === '{') {
      const end = line.indexOf('}', i);
      word = (word ?? '') + (env[line.slice(i + 2, end)] ?? '');
      i = end;
    } else {
      word = (word ?? '') + c;
    }
  }
  if (word !== null) words.push(word);
  return words;
}

// The unit's Environment= values and its ExecStart's words.
export function readUnit(file) {
  const env = {};
  let exec = null;
  for (const line of fs.readFileSync(file, 'utf8').split('\n')) {
    const m = /^Environment=([A-Z_]+)=(.*)$/.exec(line);
    if (m) env[m[1]] = m[2];
    if (line.startsWith('ExecStart=')) exec = line.slice('ExecStart='.length);
  }
  if (exec === null) throw new Error(`${file} has no ExecStart`);
  return {env, exec};
}

function freePort() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.on('error', reject);
    s.listen(0, '127.0.0.1', () => {
      const {port} = s.address();
      s.close(() => resolve(port));
    });
  });
}

// The processes whose parent chain leads to `pid`, each {pid, comm}.
export function descendants(pid) {
  const parent = new Map(), comm = new Map();
  for (const d of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(d)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${d}/stat`, 'utf8');
      const close = stat.lastIndexOf(')');
      comm.set(Number(d), stat.slice(stat.indexOf('(') + 1, close));
      parent.set(Number(d), Number(stat.slice(close + 2).split(' ')[1]));
    } catch {}
  }
  const out = [];
  for (const p of parent.keys()) {
    for (let q = parent.get(p); q > 1; q = parent.get(q)) {
      if (q === pid) {
        out.push({pid: p, comm: comm.get(p)});
        break;
      }
    }
  }
  return out;
}

// Installs the build into `dir`/usr and starts the node from it, its files in `dir`/files.
// `settings`: Environment= values of the sysop's (systemctl edit) over the unit's. Gives
// {url, origin, port, files, prefix, log(), programs() (the calls' programs), calls() (every
// process of the calls, their wrappers too), child}.
export async function startNode({cmake, build, dir, settings = {}}) {
  fs.mkdirSync(dir, {recursive: true});
  const prefix = path.join(dir, 'usr');
  const r = spawnSync(cmake, ['--install', build, '--prefix', prefix], {encoding: 'utf8'});
  if (r.status !== 0) throw new Error(`cmake --install: ${r.stdout}${r.stderr}`);
  const files = path.join(dir, 'files'), slots = path.join(dir, 'slots');
  fs.mkdirSync(files, {mode: 0o700});
  fs.mkdirSync(slots, {mode: 0o700});
  const unit = readUnit(path.join(prefix, 'lib', 'systemd', 'system', 'zokapp-web.service'));
  for (let tries = 0;; ++tries) {
    const port = await freePort();
    const env = {...unit.env, ZOKAPP_WEB_PORT: String(port), ZOKAPP_WEB_ADDRESS: '127.0.0.1',
                 ...settings};
    const words = splitCommand(unit.exec, env);
    for (const [from, to] of [['/var/lib/zokapp', files], ['/run/zokapp-web', slots]]) {
      const at = words.indexOf(from);
      if (at < 0) throw new Error(`the unit's command names no ${from}`);
      words[at] = to;
    }
    let log = '';
    const child = lib.startChild(words[0], words.slice(1), {
      cwd: files,
      env: {PATH: '/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin'},
      stdio: ['ignore', 'pipe', 'pipe'],
    }, true);
    child.stdout.on('data', (d) => log += d);
    child.stderr.on('data', (d) => log += d);
    const exited = new Promise((resolve) => child.on('exit', () => resolve(true)));
    const up = await Promise.race([
      lib.waitFor(() => log.includes('Starting WebSocket server'), 5000, 'websocketd to start')
          .then(() => true),
      exited.then(() => false),
    ]);
    if (up) {
      if (tries === 0) console.log(`websocketd: ${words.join(' ')}`);
      return {
        url: `http://127.0.0.1:${port}/`, origin: `http://127.0.0.1:${port}`, port, files,
        prefix, child, env, log: () => log,
        programs: () => descendants(child.pid).filter((p) => p.comm.startsWith('zokapp')),
        calls: () => descendants(child.pid),
      };
    }
    if (tries >= 3) throw new Error(`websocketd did not start: ${log}`);
  }
}

// A node running already, its page at `url` and its files in `files` as this machine sees
// them; its websocketd the one process of that name among those under process `leader` (the
// machine's systemd, say), whose programs programs() lists.
export function attachNode({url, files, leader}) {
  const origin = new URL(url).origin;
  const server = () => descendants(leader).find((p) => p.comm === 'websocketd');
  return {
    url, origin, port: Number(new URL(url).port || 80), files, child: null, env: {},
    log: () => '(the node\'s own log: journalctl -u zokapp-web.service)',
    programs: () => {
      const s = server();
      return s ? descendants(s.pid).filter((p) => p.comm.startsWith('zokapp')) : [];
    },
    calls: () => {
      const s = server();
      return s ? descendants(s.pid) : [];
    },
  };
}

// The node the arguments name: --url, --files and --leader for one running already, else
// --cmake and --build for one started here from a staged install in `dir`.
export async function nodeOf(args, dir, settings = {}) {
  if (args.url) return attachNode({url: args.url, files: args.files, leader: Number(args.leader)});
  return startNode({cmake: args.cmake, build: args.build, dir, settings});
}
