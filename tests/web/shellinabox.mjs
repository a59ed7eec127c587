// The program in shellinabox (Debian's shellinaboxd on a loopback port, the program as its
// service), its page in headless Chromium: at the menu, the highlighted entry must be drawn
// yellow (the PC's #ffff55 as shellinabox's palette has it, #ffff5f: not its entry 11,
// #e8e8e0) and the other entries white (not left in the colour before them). Twice: as
// shellinabox starts the program (SHELLINABOX_URL set), and as behind an ssh hop, which passes
// shellinabox's TERM (xterm) on and not its SHELLINABOX_URL. A screenshot of each in --shots.
//
//   node shellinabox.mjs --app PATH --shots DIR
//
// Exit status 0 passed, 1 failed, 77 skipped (no shellinaboxd or Chromium).
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import {chromiumOrSkip, decodePng, startChromium} from './chromium.mjs';
import * as lib from './lib.mjs';

const args = lib.parseArgs(process.argv.slice(2));
const chromium = chromiumOrSkip();
if (!fs.existsSync('/usr/bin/shellinaboxd')) {
  console.log('shellinaboxd is not installed (Debian: shellinabox): shellinabox test skipped');
  process.exit(lib.kSkip);
}
const dir = lib.makeTempDir('shellinabox');
fs.mkdirSync(args.shots, {recursive: true});
const failures = [];

function freePort() {
  return new Promise((resolve) => {
    const s = net.createServer();
    s.listen(0, '127.0.0.1', () => {
      const {port} = s.address();
      s.close(() => resolve(port));
    });
  });
}

// The commonest colour of the glyphs' pixels in `rect` (CSS pixels): of those with some red
// or green, which the menu's backgrounds (black, blue) have none of.
function commonest(img, rect) {
  const seen = new Map();
  for (let y = Math.ceil(rect.y); y < rect.y + rect.height && y < img.height; ++y) {
    for (let x = Math.ceil(rect.x); x < rect.x + rect.width && x < img.width; ++x) {
      const c = img.at(x, y);
      if ((c >> 16) > 0x40 || ((c >> 8) & 0xff) > 0x40) seen.set(c, (seen.get(c) || 0) + 1);
    }
  }
  const [c] = [...seen].sort((a, b) => b[1] - a[1])[0] || [-1];
  return c;
}
const hex = (c) => `#${c.toString(16).padStart(6, '0')}`;
const rgb = (c) => [c >> 16, (c >> 8) & 0xff, c & 0xff];

// One run of shellinabox with `command` as its service; `name` for the output.
async function run(name, command) {
  const port = await freePort();
  const work = path.join(dir, name);
  fs.mkdirSync(work);
  const uid = process.getuid(), gid = process.getgid();
  const server = lib.startChild('/usr/bin/shellinaboxd',
                                ['--localhost-only', '--disable-ssl', '--port', String(port),
                                 '--service', `/:${uid}:${gid}:${work}:${command}`],
                                {stdio: ['ignore', 'ignore', 'pipe']}, true);
  let log = '';
  server.stderr.on('data', (d) => log += d);
  const browser = await startChromium(chromium, path.join(dir, `${name}-chromium`),
                                      ['--window-size=1280,900']);
  try {
    await browser.open();
    await browser.page('Emulation.setDeviceMetricsOverride',
                       {width: 1280, height: 900, deviceScaleFactor: 1, mobile: false});
    await lib.waitFor(async () => {
      try {
        await browser.page('Page.navigate', {url: `http://127.0.0.1:${port}/`});
        return true;
      } catch {
        return false;
      }
    }, 5000, 'shellinaboxd');
    const text = () => browser.evaluate('document.body ? document.body.innerText : ""');
    await lib.waitFor(async () => (await text()).includes('Press Enter'), 30000,
                      'the opening\'s prompt');
    await browser.type('\r');
    await lib.waitFor(async () => (await text()).includes('No Thanks, I\'m Lame!'), 10000, 'the menu');
    await lib.sleep(500);
    // The rectangles of the menu's entries as shellinabox lays out its spans.
    const rects = await browser.evaluate(`(() => {
      const out = {};
      for (const s of document.querySelectorAll('#vt100 span')) {
        for (const label of ['Apply as ZoK Cracker', 'Apply as ZoK Courier']) {
          if (s.textContent.includes(label)) {
            const r = document.createRange();
            const at = s.textContent.indexOf(label);
            r.setStart(s.firstChild, at);
            r.setEnd(s.firstChild, at + label.length);
            out[label] = r.getBoundingClientRect().toJSON();
          }
        }
      }
      return out;
    })()`);
    const png = await browser.screenshot(path.join(args.shots, `shellinabox-${name}.png`));
    const img = decodePng(png);
    const lit = commonest(img, rects['Apply as ZoK Cracker']);
    const plain = commonest(img, rects['Apply as ZoK Courier']);
    const [r, g, b] = rgb(lit), [pr, pg, pb] = rgb(plain);
    const yellow = r > 0xf0 && g > 0xf0 && b < 0xa0, white = pr > 0xf0 && pg > 0xf0 && pb > 0xf0;
    console.log(`${name}: the highlighted entry drawn ${hex(lit)} (${yellow ? 'yellow' : 'NOT yellow'}), ` +
                `the next entry ${hex(plain)} (${white ? 'white' : 'NOT white'})`);
    if (!yellow) failures.push(`${name}: the highlighted entry is not yellow`);
    if (!white) failures.push(`${name}: the menu's other entries are not white`);
  } catch (e) {
    failures.push(`${name}: ${e.message}`);
    console.log(log.slice(-2000));
  }
  await browser.close();
  lib.endChild(server);
}

await run('direct', `${args.app} --utf8`);
await run('behind-ssh', `/usr/bin/env -u SHELLINABOX_URL ${args.app} --utf8`);
for (const f of failures) console.log(`FAILED: ${f}`);
console.log(failures.length ? 'failed' : 'passed');
process.exit(failures.length ? 1 : 0);
