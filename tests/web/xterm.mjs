// The program's bytes fed to xterm.js (@xterm/headless) as they come, the PS courier
// application typed in; at each point looked at, the checks of lib.mjs's Looks (the 80x25
// screen as the project's terminal model shows the same bytes, every cell outside it as the
// window opened); the application file byte for byte.
//
//   node xterm.mjs --zokweb PATH --app PATH --modules DIR --data DIR --cols N --rows N
//
// Exit status 0 passed, 1 failed, 77 skipped (xterm.js not installed).
import * as lib from './lib.mjs';
import cells from './cells.js';

const args = lib.parseArgs(process.argv.slice(2));
const cols = Number(args.cols), rows = Number(args.rows);
const headless = lib.loadModule(args.modules, '@xterm/headless');
if (!headless) {
  console.log(`@xterm/headless is not installed in ${args.modules} (tools/check installs it ` +
              'with npm): skipped');
  process.exit(lib.kSkip);
}
console.log(`node ${process.version}, @xterm/headless ` +
            `${lib.moduleVersion(args.modules, '@xterm/headless')}, window ${cols}x${rows}`);

const dir = lib.makeTempDir(`xterm-${cols}x${rows}`);
const term = new headless.Terminal({cols, rows, scrollback: 0, allowProposedApi: true});
const looks = new lib.Looks({cols, rows});
const chunks = [];
let total = 0;
let written = Promise.resolve();

const program = lib.startProgram({
  zokweb: args.zokweb, app: args.app, rows, cols, cwd: dir,
  onData: (b) => {
    chunks.push(b);
    total += b.length;
    written = new Promise((resolve) => term.write(b, resolve));
  },
});

const io = {
  screen: async () => {
    await written;
    const read = cells.readCells(term);
    return Array.from({length: cells.kRows}, (_, y) => cells.rowText(read, y + 1));
  },
  type: program.type,
  bytes: () => total,
  ended: program.exited,
  look: async (name) => {
    await written;
    const bytes = Buffer.concat(chunks);
    looks.look(name, bytes.length, cells.readCells(term), lib.modelOf(args.zokweb, bytes, cols, rows),
               lib.modelOf(args.zokweb, bytes, cells.kCols, cells.kRows));
  },
};

try {
  const end = await lib.typeCourier(io, lib.courierKeys(args.zokweb));
  if (end.code !== 1) looks.fail(`the program ended with ${JSON.stringify(end)}, not status 1`);
  const fault = lib.fileFault(dir, args.data);
  if (fault) looks.fail(fault);
} catch (e) {
  looks.fail(e.message);
  const got = cells.readCells(term);
  for (let y = 1; y <= 25; ++y) console.log(`  |${cells.rowText(got, y)}|`);
}
process.exit(looks.verdict());
