// The benchmark: runs the built program in a pseudo-terminal of 80x25 and prints each figure
// with its method and its target. Run by hand (see the README):
//
//   zokbench [--zokapp PATH] [--idle S] [--only PART]
//                                      every figure (or those of one part)
//   zokbench script courier -- CMD...  one whole courier application typed into CMD (the
//                                      memory check runs the program under valgrind this way)
//   zokbench wait-child FD             (internal) times single waits on the real terminal
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bench/script.h"
#include "bench/session.h"
#include "console/conio.h"
#include "port/start.h"
#include "support/files.h"
#include "support/ideal.h"
#include "support/ps_courier.h"
#include "support/slow_line.h"

namespace fs = std::filesystem;
using zb::Burst;
using zb::now_ns;
using zb::Script;
using zb::Session;
using zb::Term;
using zt::slurp;

namespace {

/* ---- Helpers ------------------------------------------------------------------------------ */

const std::vector<std::string> kEnv = {"TERM=xterm-256color", "LANG=C.UTF-8", "LC_ALL=C.UTF-8"};

double median(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  size_t i = static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[i];
}

std::string temp_dir() {
  char tmpl[] = "/tmp/zokbench.XXXXXX";
  if (!mkdtemp(tmpl)) {
    std::perror("mkdtemp");
    std::exit(2);
  }
  return tmpl;
}

std::string self_dir() {
  return fs::read_symlink("/proc/self/exe").parent_path().string();
}

// Cells changed between two screens, counted per row.
std::vector<int> changed_rows(const Term& a, const Term& b) {
  std::vector<int> rows(Term::kRows + 1, 0);
  for (int y = 1; y <= Term::kRows; ++y) {
    for (int x = 1; x <= Term::kCols; ++x) rows[y] += !(a.cell(x, y) == b.cell(x, y));
  }
  return rows;
}

// Only row `y` changed, in `n` cells.
bool only_row(const std::vector<int>& rows, int y, int n) {
  for (int r = 1; r <= Term::kRows; ++r) {
    if (rows[r] != (r == y ? n : 0)) return false;
  }
  return true;
}

// One line of the results table.
struct Figure {
  std::string name, value, target, verdict, method;
};
std::vector<Figure> figures;

void add(const std::string& name, const std::string& value, const std::string& target, int met,
         const std::string& method) {
  figures.push_back({name, value, target, met < 0 ? "-" : met ? "met" : "MISSED", method});
}

std::string fmt(const char* f, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, f, v);
  return buf;
}

/* ---- Bytes against the ideal ---------------------------------------------------------------- */

// Bytes of `out` that set the terminal up or give it back and show nothing: private modes and
// settings other than the cursor's visibility (mouse reports, bracketed paste, origin mode,
// modifyOtherKeys, the kitty keyboard's flags), the modes and sets an earlier program may have
// left (the scroll region given back, insert and newline mode off, the ASCII set designated and
// shifted in, 7-bit controls), the cursor's shape, the bell, and the colour reset
// that goes with showing the cursor on the way out, with that showing too when the cursor was
// shown already (`shown`). Sent alike whatever draws the screens, they count on both sides.
size_t setup_bytes(std::string_view out, bool shown) {
  size_t n = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    if (out[i] == '\a' || out[i] == '\x0f') {
      ++n;
      continue;
    }
    if (out.substr(i, 3) == "\x1b(B" || out.substr(i, 3) == "\x1b F") {
      n += 3;
      i += 2;
      continue;
    }
    if (out[i] != '\x1b' || i + 1 >= out.size() || out[i + 1] != '[') continue;
    size_t j = i + 2;
    while (j < out.size() && static_cast<unsigned char>(out[j]) >= 0x20 &&
           static_cast<unsigned char>(out[j]) < 0x40)
      ++j;
    if (j >= out.size()) break;
    std::string_view seq = out.substr(i, j + 1 - i);
    bool priv = seq.size() > 2 && seq[2] >= '<' && seq[2] <= '?' && seq.substr(2, 3) != "?25";
    bool shape = seq.size() > 3 && seq[seq.size() - 2] == ' ' && seq.back() == 'q';
    bool reset = seq == "\x1b[0m" && out.substr(j + 1, 6) == "\x1b[?25h";
    bool left = seq == "\x1b[r" || seq == "\x1b[4l" || seq == "\x1b[20l";
    if (priv || shape || reset || left) n += seq.size();
    if (reset && shown) n += 6, j += 6;
    i = j;
  }
  return n;
}

// Bytes sent and the ideal's bytes over frames of one kind.
struct Kind {
  size_t bytes = 0, ideal = 0;
  int frames = 0;
  void add(size_t b, size_t i) { bytes += b, ideal += i, ++frames; }
  double ratio() const {
    return ideal ? static_cast<double>(bytes) / static_cast<double>(ideal) : 0;
  }
};

// A results line for a kind of frame: its bytes against the ideal's, within `limit` times.
void add_kind(const std::string& name, const Kind& k, double limit, const std::string& what) {
  add("Bytes, " + name,
      std::to_string(k.bytes) + " (ideal " + std::to_string(k.ideal) + ", " +
          fmt("x%.2f", k.ratio()) + ")",
      fmt("<= %.2fx ideal", limit), k.frames > 0 && k.ratio() <= limit,
      what + " (" + std::to_string(k.frames) + (k.frames == 1 ? " frame" : " frames") +
          "); ideal: tests/support/ideal.cpp over the screens before and after each burst");
}

/* ---- The opening's pace --------------------------------------------------------------------- */

// One start of the program to the opening's prompt: seconds from the first byte out to the
// burst that draws the prompt on row 12, -1 when it did not come.
double opening_run(const std::string& zokapp) {
  std::string dir = temp_dir();
  double seconds = -1;
  {
    Session s({zokapp}, kEnv, dir);
    int64_t prompt_at = 0;
    s.on_burst = [&](const Burst& b, const Term&, const Term& after) {
      if (!prompt_at && after.row_has(12, "Press Enter")) prompt_at = b.t_ns;
    };
    if (s.pump_until([&] { return prompt_at != 0; }, 20000)) {
      seconds = static_cast<double>(prompt_at - s.bursts().front().t_ns) / 1e9;
    }
  }
  fs::remove_all(dir);
  return seconds;
}

/* ---- 1. The PS courier application: bytes, start, opening, memory ------------------------ */

bool courier_application(const std::string& zokapp) {
  std::string dir = temp_dir();
  Session s({zokapp}, kEnv, dir);
  Script sc(s);
  int64_t prompt_at = 0;
  std::vector<double> blink_bytes, dot_bytes, comet_gaps;
  int64_t last_comet = 0;
  bool in_opening = true;
  // The screens seen at the bursts (the first before the first burst), and the kind of each
  // burst's frame.
  enum FrameKind { kOther, kFirst, kIntroduction, kQuestion, kParting };
  std::vector<Term> screens;
  std::vector<FrameKind> kinds;
  auto appears = [](const Term& before, const Term& after, const char* text) {
    return after.has(text) && !before.has(text);
  };
  s.on_burst = [&](const Burst& b, const Term& before, const Term& after) {
    if (screens.empty()) screens.push_back(before);
    screens.push_back(after);
    FrameKind kind = kinds.empty() ? kFirst : kOther;
    if (appears(before, after, "So you wanna be a courier") ||
        appears(before, after, "questions *COMPLETELY*.")) {
      kind = kIntroduction;
    } else if (appears(before, after, "Yeah, that's what I thought...")) {
      kind = kParting;
    } else {
      for (auto part : zt::kPsAnswerParts) {
        for (const zt::Answer& a : part) {
          if (kind == kOther && appears(before, after, a.prompt)) kind = kQuestion;
        }
      }
    }
    kinds.push_back(kind);
    std::vector<int> rows = changed_rows(before, after);
    // The running dots of a press-Enter prompt: the two cells of one pair, and nothing else.
    for (int y = 1; y <= Term::kRows; ++y) {
      if (!only_row(rows, y, 2)) continue;
      for (int off = 0; off < 3; ++off) {
        if (!(after.cell(32 + off, y) == before.cell(32 + off, y)) &&
            !(after.cell(48 - off, y) == before.cell(48 - off, y)) &&
            after.cell(32 + off, y).ch == U'.') {
          dot_bytes.push_back(static_cast<double>(b.bytes));
        }
      }
    }
    if (!in_opening) return;
    if (!prompt_at && after.row_has(12, "Press Enter")) prompt_at = b.t_ns;
    // The title's glow: the 29 cells of row 1 change colour together.
    if (only_row(rows, 1, 29)) blink_bytes.push_back(static_cast<double>(b.bytes));
    // The title's comet on row 12 before its rise: one cell per frame, 20 ms apart.
    if (!prompt_at && only_row(rows, 12, 1) &&
        after.row(1).find_first_not_of(' ') == std::string::npos) {
      if (last_comet) comet_gaps.push_back((b.t_ns - last_comet) / 1e6 - 20.0);
      last_comet = b.t_ns;
    } else {
      last_comet = 0;
    }
  };
  bool ok = sc.opening();
  in_opening = false;
  ok = ok && sc.courier() && sc.leave_from_second_entry();
  struct rusage ru {};
  int status = s.wait_exit(5000, &ru);
  std::string file = slurp(dir + "/PS-ZOKAP.CUR");
  fs::remove_all(dir);
  if (!ok) {
    std::fprintf(stderr, "PS courier application: %s\n", sc.error.c_str());
    return false;
  }
  const std::vector<Burst>& bursts = s.bursts();
  double first_ms = (bursts.front().t_ns - s.started_ns()) / 1e6;
  double opening_s = (prompt_at - bursts.front().t_ns) / 1e9;
  bool file_ok = file == zt::ps_courier().file;

  // The opening's pace: this run and four more, each to its prompt.
  std::vector<double> openings = {opening_s};
  for (int run = 1; run < 5; ++run) openings.push_back(opening_run(zokapp));
  std::string runs;
  for (double o : openings) runs += (runs.empty() ? "" : ", ") + fmt("%.4f", o);
  double late_ms = (median(openings) - 11.0) * 1000;
  add("Opening, first frame to its prompt, median of 5",
      fmt("%.3f s", median(openings)) + fmt(" (%+.1f ms)", late_ms), "11.000 s +-2 ms",
      late_ms > -2 && late_ms < 2,
      "pty; time from the first byte out to the burst that draws the prompt on row 12 (runs: " +
          runs + " s)");

  // Bytes against the ideal, burst by burst.
  Kind session, first, introduction, question, parting;
  size_t setup = 0;
  for (size_t i = 0; i < bursts.size() && i + 1 < screens.size(); ++i) {
    bool shown = screens[i].cursor_visible() && screens[i + 1].cursor_visible();
    size_t extra =
        setup_bytes(std::string_view(s.output()).substr(bursts[i].offset, bursts[i].bytes), shown);
    size_t ideal = zb::ideal_bytes(screens[i], screens[i + 1]) + extra;
    setup += extra;
    session.add(bursts[i].bytes, ideal);
    Kind* k = kinds[i] == kFirst          ? &first
              : kinds[i] == kIntroduction ? &introduction
              : kinds[i] == kQuestion     ? &question
              : kinds[i] == kParting      ? &parting
                                          : nullptr;
    if (k) k->add(bursts[i].bytes, ideal);
  }
  // Informative: the wait plus drawing, writing and the pseudo-terminal's own latency.
  add("Comet frame interval - 20 ms, median", fmt("%.3f ms", median(comet_gaps)), "-", -1,
      "pty; gaps between the bursts of the title's comet, as the terminal sees them: the wait "
      "and the frame's drawing (" +
          std::to_string(comet_gaps.size()) + " gaps)");
  add("First frame after start", fmt("%.2f ms", first_ms), "< 10 ms", first_ms < 10,
      "pty; from the fork of the program to the first byte read from the master");
  add("Peak resident memory", fmt("%.0f KiB", static_cast<double>(ru.ru_maxrss)), "< 4096 KiB",
      ru.ru_maxrss < 4096, "getrusage ru_maxrss of the program after the PS courier application");
  add("Bytes out, whole courier application",
      std::to_string(s.total_bytes()) + " (ideal " + std::to_string(session.ideal) + ", " +
          fmt("x%.2f", session.ratio()) + ")",
      "<= 1.15x ideal", session.bytes == s.total_bytes() && session.ratio() <= 1.15,
      "pty; the PS courier application from start to the parting line, opening included, " +
          std::to_string(bursts.size()) + " bursts; application file " +
          (file_ok ? "right (874 bytes)" : "WRONG (" + std::to_string(file.size()) + " bytes)") +
          ", exit status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) +
          "; ideal: tests/support/ideal.cpp burst by burst, with the " + std::to_string(setup) +
          " bytes of terminal set-up and restore (mouse modes, the modes an earlier program may "
          "have left, cursor shape, the last colour reset) counted on both sides");
  add("Seconds at 9600 bit/s, whole courier application",
      fmt("%.1f s", static_cast<double>(s.total_bytes()) * 10 / 9600), "-", -1,
      "the bytes above at 10 bits a byte (ideal " +
          fmt("%.1f s", static_cast<double>(session.ideal) * 10 / 9600) + ")");
  add_kind("first frame", first, 1.5, "the opening's first burst, terminal set-up included");
  add_kind("introduction page", introduction, 1.5,
           "the bursts that draw the courier introduction's two pages");
  add_kind("question screen", question, 1.5,
           "the bursts that draw a new question of the application");
  add_kind("parting line", parting, 1.5,
           "the burst that draws the parting line (the screen moved up a row), the terminal's "
           "restore included");
  add("Bytes per flush, blink frame (29 cells)", fmt("%.0f", median(blink_bytes)), "-", -1,
      "pty; median of the title's glow frames (" + std::to_string(blink_bytes.size()) + ")");
  add("Bytes per flush, pair of running dots", fmt("%.0f", median(dot_bytes)), "-", -1,
      "pty; median of the prompts' frames (" + std::to_string(dot_bytes.size()) + ")");
  return file_ok && WIFEXITED(status) && WEXITSTATUS(status) == 1;
}

// Types the PS courier application into `s` and leaves, keeping in `screens` the terminal's
// screen before the first burst and after each; says on standard error what went wrong.
bool courier_screens(Session& s, std::vector<Term>& screens, const char* what) {
  Script sc(s);
  s.on_burst = [&](const Burst&, const Term& before, const Term& after) {
    if (screens.empty()) screens.push_back(before);
    screens.push_back(after);
  };
  bool ok = sc.opening() && sc.courier() && sc.leave_from_second_entry();
  s.wait_exit(5000);
  if (!ok) std::fprintf(stderr, "%s: %s\n", what, sc.error.c_str());
  return ok;
}

// The PS courier application again as GNU screen has it (STY set): no background colour erase,
// against the ideal that may not erase in colour either.
bool courier_without_bce(const std::string& zokapp) {
  std::string dir = temp_dir();
  std::vector<std::string> env = kEnv;
  env.push_back("STY=zokbench");
  Kind k;
  size_t total = 0;
  bool ok;
  {
    Session s({zokapp}, env, dir);
    std::vector<Term> screens;
    ok = courier_screens(s, screens, "PS courier application without BCE");
    const std::vector<Burst>& bursts = s.bursts();
    for (size_t i = 0; ok && i < bursts.size() && i + 1 < screens.size(); ++i) {
      bool shown = screens[i].cursor_visible() && screens[i + 1].cursor_visible();
      std::string_view out = std::string_view(s.output()).substr(bursts[i].offset, bursts[i].bytes);
      k.add(bursts[i].bytes,
            zb::ideal_bytes(screens[i], screens[i + 1], false) + setup_bytes(out, shown));
    }
    total = s.total_bytes();
  }
  fs::remove_all(dir);
  if (!ok) return false;
  add("Bytes out, whole courier application, no BCE (GNU screen)",
      std::to_string(total) + " (ideal " + std::to_string(k.ideal) + ", " +
          fmt("x%.2f", k.ratio()) + "; " + fmt("%.1f s at 9600 bit/s", total * 10 / 9600.0) + ")",
      "<= 1.15x ideal", k.bytes == total && k.ratio() <= 1.15,
      "pty; as the whole application above with STY set, where the program erases nothing but "
      "the screen before the first frame; the ideal without background colour erase");
  return true;
}

// The PS courier application as a door's caller has it (--door, the PC character set, read by a
// client of the board tradition, which reads what ANSI.SYS reads), against the ideal that knows
// only what ANSI.SYS knows.
bool courier_door(const std::string& zokapp) {
  std::string dir = temp_dir();
  Kind k;
  size_t total = 0;
  int unreadable = 0;  // bursts for which the ideal found no way: not as ANSI.SYS reads
  bool ok, file_ok;
  {
    Session s({zokapp, "--door"}, kEnv, dir, Term::ansi_bbs(Term::kLenient));
    std::vector<Term> screens;
    ok = courier_screens(s, screens, "PS courier application as a door");
    const std::vector<Burst>& bursts = s.bursts();
    for (size_t i = 0; ok && i < bursts.size() && i + 1 < screens.size(); ++i) {
      // The colours given back on the way out, which show nothing, count on both sides.
      std::string_view out = std::string_view(s.output()).substr(bursts[i].offset, bursts[i].bytes);
      bool last = i + 1 == bursts.size();
      size_t restore = last && out.size() >= 4 && out.substr(out.size() - 4) == "\x1b[0m" ? 4 : 0;
      size_t ideal = zb::ideal_bytes(screens[i], screens[i + 1], true, true);
      if (ideal >= size_t{1} << 24) ++unreadable;
      k.add(bursts[i].bytes, ideal + restore);
    }
    total = s.total_bytes();
    file_ok = slurp(dir + "/PS-ZOKAP.CUR") == zt::ps_courier().file;
  }
  fs::remove_all(dir);
  if (!ok) return false;
  add("Bytes out, whole courier application, door (ANSI.SYS)",
      std::to_string(total) + " (ideal " + std::to_string(k.ideal) + ", " +
          fmt("x%.2f", k.ratio()) + "; " + fmt("%.1f s at 9600 bit/s", total * 10 / 9600.0) + ")",
      "<= 1.15x ideal", k.bytes == total && k.ratio() <= 1.15 && file_ok && unreadable == 0,
      "pty; the whole application above as zokapp --door, read by a client of the board "
      "tradition; the ideal with ANSI.SYS's colours, moves and erases alone; application file " +
          std::string(file_ok ? "right" : "WRONG") +
          (unreadable ? "; " + std::to_string(unreadable) + " bursts no ANSI.SYS way leads to"
                      : ""));
  return file_ok;
}

// The PS courier application in the plain mode (--plain): the same keys, the questions said
// line by line; the bytes of the whole session, and whether every one of them is text, CR, LF,
// BS or the bell.
bool courier_plain(const std::string& zokapp) {
  std::string dir = temp_dir();
  size_t total = 0, lines = 0, other = 0;
  bool ok = true, file_ok;
  {
    Session s({zokapp, "--plain"}, kEnv, dir);
    size_t from = 0;
    auto said = [&](const std::string& text) {
      if (!ok) return false;  // told once, at the first wait that failed
      ok = s.pump_until([&] { return s.output().find(text, from) != std::string::npos; }, 5000);
      if (!ok) std::fprintf(stderr, "plain mode: waiting for \"%s\"\n", text.c_str());
      if (ok) from = s.output().find(text, from) + text.size();
      return ok;
    };
    if (said("...Press Enter...")) s.send("\r");
    if (said("Choose 1 to 5 and press Enter: 1")) s.send("\x1b[B\r");
    if (said("Feel out the\r\n...Press Enter...")) s.send("\r");
    if (said("-ZoK Senior Staff\r\n...Press Enter...")) s.send("\r");
    for (auto answers : zt::kPsAnswerParts) {
      for (const zt::Answer& a : answers) {
        if (said(a.prompt)) s.send(a.keys);
      }
    }
    if (said("-ZoK Senior Staff\r\n...Press Enter...")) s.send("\r");
    if (said("Choose 1 to 5 and press Enter: 2")) s.send("5\r");
    said("Yeah, that's what I thought...\r\n");
    s.wait_exit(5000);
    total = s.total_bytes();
    for (char c : s.output()) {
      auto b = static_cast<unsigned char>(c);
      lines += b == '\n';
      other += !((b >= 0x20 && b < 0x7F) || b == '\r' || b == '\n' || b == '\b' || b == 7);
    }
    file_ok = slurp(dir + "/PS-ZOKAP.CUR") == zt::ps_courier().file;
  }
  fs::remove_all(dir);
  if (!ok) return false;
  add("Bytes out, whole courier application, plain mode (--plain)",
      std::to_string(total) + " (" + std::to_string(lines) + " lines; " +
          fmt("%.1f s at 9600 bit/s", total * 10 / 9600.0) + ")",
      "-", file_ok && other == 0 ? -1 : 0,
      "pty; the PS courier application line by line with zokapp --plain (the menu by Down "
      "and Enter, leaving by 5 and Enter); " +
          std::to_string(other) +
          " bytes other than text, CR, LF, BS and the bell; application "
          "file " +
          std::string(file_ok ? "right" : "WRONG"));
  return file_ok && other == 0;
}

/* ---- The opening on a door's socket ------------------------------------------------------- */

// A DOOR32 door on a call over 127.0.0.1: `zokapp --door32 door32.sys --cp437` and `extra` (one
// option or none) started in a fresh directory (`dir`), its drop file naming the board's end
// of the call and `baud` on line 3. The caller's end of the call in `caller`; the door's pid, or
// -1 when the call could not be made.
pid_t start_door32(const std::string& zokapp, long baud, const char* extra, const char* value,
                   std::string& dir, int& caller) {
  int l = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (l < 0 || bind(l, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(l, 1) != 0 ||
      getsockname(l, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    std::perror("listen on 127.0.0.1");
    return -1;
  }
  caller = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (caller < 0 || connect(caller, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    std::perror("connect");
    return -1;
  }
  int board = accept(l, nullptr, nullptr);
  close(l);
  dir = temp_dir();
  std::string drop = "2\r\n" + std::to_string(board) + "\r\n" + std::to_string(baud) +
                     "\r\nBench\r\n1\r\nA Caller\r\nPS\r\n10\r\n60\r\n1\r\n1\r\n";
  FILE* f = std::fopen((dir + "/door32.sys").c_str(), "w");
  if (f) std::fwrite(drop.data(), 1, drop.size(), f), std::fclose(f);
  std::string path = fs::absolute(zokapp).string();
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0), dup2(null, 1);
    if (chdir(dir.c_str()) != 0) _exit(127);
    for (const std::string& e : kEnv) putenv(const_cast<char*>(e.c_str()));
    execl(path.c_str(), path.c_str(), "--door32", "door32.sys", "--cp437", extra, value,
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(board);
  return pid;
}

// The bursts of the opening as a caller on a loopback TCP socket reads them, the door started
// from a DOOR32.SYS drop file (the PC bytes named, so that nothing is asked): the time of each
// burst's first byte, up to the one that draws the prompt. The caller answers the door's telnet
// offers as a client does (DO to its WILL, WONT to its DO), which makes the call two-way, as
// a caller's is: the kernel then delays its acknowledgements.
std::vector<int64_t> opening_on_socket(const std::string& zokapp) {
  std::vector<int64_t> times;
  std::string dir;
  int caller = -1;
  pid_t pid = start_door32(zokapp, 38400, nullptr, nullptr, dir, caller);
  if (pid < 0) return times;
  Term term = Term::ansi_bbs(Term::kLenient);
  int64_t last = 0;
  std::string pending;  // a telnet command cut by a read
  for (int64_t give_up = now_ns() + 20'000'000'000; now_ns() < give_up;) {
    pollfd p = {caller, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buf[4096];
    ssize_t n = recv(caller, buf, sizeof buf, 0);
    int64_t t = now_ns();
    if (n <= 0) break;
    if (times.empty() || t - last > zb::kBurstGapNs) times.push_back(t);
    last = t;
    pending.append(buf, static_cast<size_t>(n));
    std::string screen;
    size_t i = 0;
    for (; i < pending.size(); ++i) {
      unsigned char c = static_cast<unsigned char>(pending[i]);
      if (c != 0xFF) {
        screen += pending[i];
      } else if (i + 1 >= pending.size() || (pending[i + 1] != '\xff' && i + 2 >= pending.size())) {
        break;
      } else if (pending[i + 1] == '\xff') {
        screen += pending[i++];
      } else {
        unsigned char verb = static_cast<unsigned char>(pending[i + 1]);
        char reply[3] = {'\xff', verb == 0xFB ? '\xfd' : '\xfc', pending[i + 2]};
        if ((verb == 0xFB || verb == 0xFD) && send(caller, reply, 3, MSG_NOSIGNAL) != 3) break;
        i += 2;
      }
    }
    pending.erase(0, i);
    term.feed(screen);
    if (term.row_has(12, "Press Enter")) break;
  }
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  close(caller);
  fs::remove_all(dir);
  return times;
}

// The opening's bursts on a door's TCP socket against their schedule: the same bursts of the
// same door in a pseudo-terminal, where nothing holds a write back, each taken from the first.
bool opening_socket(const std::string& zokapp) {
  std::vector<int64_t> pty_times;
  {
    std::string dir = temp_dir();
    Session s({zokapp, "--door", "--cp437"}, kEnv, dir, Term::ansi_bbs(Term::kLenient));
    s.pump_until([&] { return s.term().row_has(12, "Press Enter"); }, 20000);
    for (const Burst& b : s.bursts()) pty_times.push_back(b.t_ns);
    fs::remove_all(dir);
  }
  std::vector<int64_t> sock = opening_on_socket(zokapp);
  if (sock.empty() || pty_times.empty()) {
    std::fprintf(stderr, "opening on a socket: no bursts\n");
    return false;
  }
  std::vector<double> off_ms;
  size_t n = std::min(sock.size(), pty_times.size());
  for (size_t i = 0; i < n; ++i) {
    off_ms.push_back(
        std::abs(static_cast<double>((sock[i] - sock[0]) - (pty_times[i] - pty_times[0]))) / 1e6);
  }
  double worst = percentile(off_ms, 1.0);
  bool same = sock.size() == pty_times.size();
  add("Opening on a door's TCP socket, worst burst off its schedule",
      fmt("%.2f ms", worst) + fmt(" (median %.2f ms; ", median(off_ms)) +
          std::to_string(sock.size()) + " bursts, " + std::to_string(pty_times.size()) +
          " in a terminal)",
      "<= 3 ms, none merged", same && worst <= 3,
      "a caller on 127.0.0.1 timestamping each read of zokapp --door32 --cp437 (comm type 2) "
      "up to the prompt, bursts 2 ms apart; the schedule: the same door's bursts in a "
      "pseudo-terminal, both from their first burst");
  return true;
}

/* ---- 2. Idle, key to screen, menu and typing ---------------------------------------------- */

// CPU share of one core over `seconds`, in percent, while the screen is left alone.
double idle_cpu(Session& s, double seconds) {
  int64_t c0 = s.cpu_ns(), t0 = now_ns();
  s.pump_until([] { return false; }, static_cast<int>(seconds * 1000));
  int64_t c1 = s.cpu_ns(), t1 = now_ns();
  return 100.0 * static_cast<double>(c1 - c0) / static_cast<double>(t1 - t0);
}

// Sends `key` and waits for the program's answer: the latency to its first byte (ms) and the
// bytes of the burst; with `kind`, those bytes and the ideal's for the same change of screen
// are added to it. False when nothing came.
bool answer(Session& s, const std::string& key, double* latency_ms, size_t* bytes,
            Kind* kind = nullptr) {
  s.pump_quiet(20, 500);
  Term before = s.term();
  size_t n = s.bursts().size();
  int64_t t0 = now_ns();
  s.send(key);
  if (!s.pump_until([&] { return s.bursts().size() > n; }, 1000)) return false;
  s.pump_quiet(10, 500);
  *latency_ms = (s.bursts()[n].t_ns - t0) / 1e6;
  *bytes = 0;
  for (size_t i = n; i < s.bursts().size(); ++i) *bytes += s.bursts()[i].bytes;
  if (kind) kind->add(*bytes, zb::ideal_bytes(before, s.term()));
  return true;
}

// Sends `keys` one after the other, `rounds` times over, each answered before the next (see
// answer(); the answers to key k are counted in kinds[k]): the latency and bytes of the answer
// to the first key of every round. False when a key went unanswered.
bool answers(Session& s, const std::vector<std::string>& keys, const std::vector<Kind*>& kinds,
             int rounds, std::vector<double>* latency_ms, std::vector<double>* bytes) {
  for (int r = 0; r < rounds; ++r) {
    for (size_t k = 0; k < keys.size(); ++k) {
      double ms;
      size_t n;
      if (!answer(s, keys[k], &ms, &n, kinds[k])) return false;
      if (k == 0) latency_ms->push_back(ms), bytes->push_back(static_cast<double>(n));
    }
  }
  return true;
}

bool interactive(const std::string& zokapp, double idle_s) {
  std::string dir = temp_dir();
  Session s({zokapp}, kEnv, dir);
  Script sc(s);
  bool ok = s.pump_until([&] { return s.term().row_has(12, "Press Enter"); }, 20000);
  double prompt_cpu = ok ? idle_cpu(s, idle_s) : -1;
  s.send("\r");
  ok = ok && sc.expect("Apply as ZoK Courier");
  s.pump_quiet(200, 2000);
  double menu_cpu = ok ? idle_cpu(s, idle_s) : -1;
  std::vector<double> move_ms, move_bytes;
  Kind moves, typed, backspace;
  ok = ok && answers(s, {"p"}, {&moves}, 50, &move_ms, &move_bytes);  // P: one entry down
  // 50 moves from entry 1 leave entry 1 highlighted again; Q starts the cracker run.
  s.send("q");
  ok = ok && sc.prompt(15) && sc.expect("Please Enter the handle you currently go by:");
  s.pump_quiet(200, 2000);
  double answer_cpu = ok ? idle_cpu(s, idle_s) : -1;
  std::vector<double> key_ms, key_bytes;
  // A letter, then DEL.
  ok = ok && answers(s, {"a", "\x7f"}, {&typed, &backspace}, 150, &key_ms, &key_bytes);
  // A blank, then DEL.
  Kind blank, blank_backspace;
  std::vector<double> blank_ms, blank_bytes;
  ok = ok && answers(s, {" ", "\x7f"}, {&blank, &blank_backspace}, 50, &blank_ms, &blank_bytes);
  s.send("\x1b");
  int status = s.wait_exit(3000);
  fs::remove_all(dir);
  if (!ok) {
    std::fprintf(stderr, "interactive run: %s\n",
                 sc.error.empty() ? "the program stopped answering" : sc.error.c_str());
    return false;
  }
  std::string secs = fmt("%.0f s", idle_s);
  add("Idle CPU, press-Enter prompt", fmt("%.3f %%", prompt_cpu), "< 0.5 %", prompt_cpu < 0.5,
      "/proc/<pid>/schedstat over " + secs + " at the opening's prompt");
  add("Idle CPU, menu", fmt("%.3f %%", menu_cpu), "< 0.1 %", menu_cpu < 0.1,
      "/proc/<pid>/schedstat over " + secs + " waiting at the menu");
  add("Idle CPU, in an answer", fmt("%.3f %%", answer_cpu), "< 0.1 %", answer_cpu < 0.1,
      "/proc/<pid>/schedstat over " + secs + " waiting in the handle answer");
  add("Key to screen, typed character, median", fmt("%.3f ms", median(key_ms)), "< 1 ms",
      median(key_ms) < 1,
      "pty; write of the byte to the master until the echo's first byte is read (" +
          std::to_string(key_ms.size()) + " keys; p99 " + fmt("%.3f ms", percentile(key_ms, .99)) +
          ")");
  add("Key to screen, menu highlight move, median", fmt("%.3f ms", median(move_ms)), "< 1 ms",
      median(move_ms) < 1,
      "pty; as above for P at the menu (" + std::to_string(move_ms.size()) + " moves)");
  add("Bytes per flush, menu highlight move", fmt("%.0f", median(move_bytes)), "-", -1,
      "pty; median bytes answering P at the menu (old entry plain, new one highlighted)");
  add("Bytes per flush, typed character", fmt("%.0f", median(key_bytes)), "-", -1,
      "pty; median bytes answering a typed 'a' in an answer");
  add_kind("Backspace", backspace, 1.5, "pty; the answers to Backspace (DEL) in the handle answer");
  add_kind("typed character", typed, 1.5, "pty; the answers to a typed 'a' in the handle answer");
  add_kind("typed blank", blank, 1.1, "pty; the answers to a typed blank in the handle answer");
  add_kind("menu highlight move", moves, 1.5, "pty; the answers to P at the menu");
  return WIFEXITED(status) && WEXITSTATUS(status) == 1;
}

/* ---- A menu move by an arrow ------------------------------------------------------------- */

// Down arrows at the menu, each answered in full before the next (the entry's flicker, a wait of
// 50 ms, then the move): the bytes of all the bursts answering one arrow against the ideal's
// for the whole change of screen, the flicker's wait frame included. In a terminal (UTF-8)
// and as a door (PC bytes, ANSI.SYS).
bool arrow_moves(const std::string& zokapp, bool door) {
  std::string dir = temp_dir();
  std::vector<std::string> argv = {zokapp};
  if (door) argv = {zokapp, "--door", "--cp437"};
  Session s(argv, kEnv, dir, door ? Term::ansi_bbs(Term::kLenient) : Term::lenient());
  Script sc(s);
  bool ok = sc.opening() && sc.expect("Apply as ZoK Courier");
  s.pump_quiet(200, 2000);
  Kind moves;
  std::vector<double> per_move;
  for (int i = 0; ok && i < 50; ++i) {
    Term before = s.term();
    size_t n = s.bursts().size(), at = s.total_bytes();
    s.send("\x1b[B");
    ok = s.pump_until([&] { return s.bursts().size() > n; }, 1000);
    s.pump_quiet(150, 2000);  // past the flicker's wait
    size_t bytes = s.total_bytes() - at;
    moves.add(bytes, zb::ideal_bytes(before, s.term(), true, door));
    per_move.push_back(static_cast<double>(bytes));
  }
  s.send("\x1b");
  s.wait_exit(3000);
  fs::remove_all(dir);
  if (!ok) {
    std::fprintf(stderr, "arrow moves: the program stopped answering\n");
    return false;
  }
  std::string where = door ? "door (ANSI.SYS)" : "terminal";
  add("Bytes per menu move by an arrow, " + where,
      fmt("%.0f", median(per_move)) + " (ideal " +
          fmt("%.0f", static_cast<double>(moves.ideal) / moves.frames) + ", " +
          fmt("x%.2f", moves.ratio()) + ")",
      door ? "<= 1.10x ideal" : "<= 104 (ncurses)",
      door ? moves.ratio() <= 1.10 : median(per_move) <= 104,
      std::string(door ? "zokapp --door --cp437 read as ANSI.SYS reads" : "pty, UTF-8") +
          "; median bytes of all the bursts answering Down (ESC [ B) at the menu, the flicker's "
          "frame and the move (50 moves); ideal: tests/support/ideal.cpp from the screen before "
          "the "
          "arrow to the one after the move");
  return true;
}

/* ---- A door behind a slow line ---------------------------------------------------------------
 */

// A screen the program showed, and when (from the first key typed ahead).
struct TimedScreen {
  int64_t t_ns;
  Term term;
};

// One PS courier application by a DOOR32 door (comm type 2, line 3 the rate) behind a relay that
// carries the screen at `baud` bit/s (tests/support/slow_line.h), the door paced (`paced`) or
// told not to be (--baud 0): the opening's end on the caller's screen, the echo of the general
// answers typed ahead at a key each 10 ms, and every byte on the line. With a `baud` of 0 there
// is no relay: the door, not paced, writes straight to the caller, and the run keeps every
// screen it shows while the keys are typed ahead and until their last echo.
struct SlowRun {
  double opening_s = -1,
         opening_target_s = -1;       // first byte to the prompt; 11 s + its bytes' time
  double echo_s = -1, newest_s = -1;  // last key to the newest screen; that screen's bytes' time
  int64_t bytes = 0;
  bool file_ok = false;
  Term asked = Term::ansi_bbs(Term::kLenient);  // the caller's screen at the first key
  std::vector<TimedScreen> screens;             // with no relay: the screens from the first key
  int64_t last_key_ns = -1;                     // with no relay: the last key, from the first
};
SlowRun slow_run(const std::string& zokapp, long baud, bool paced) {
  SlowRun r;
  bool relay = baud > 0;
  // The door's end is a TCP socket, as a board's; the caller's an in-process pair.
  int ends[2], call = -1;
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return r;
  std::string dir;
  pid_t pid =
      start_door32(zokapp, relay ? baud : 38400, paced ? nullptr : "--baud", "0", dir, call);
  if (pid < 0) return r;
  {
    std::optional<zt::SlowLine> line;
    if (relay) line.emplace(call, ends[0], baud);
    int caller = relay ? ends[1] : call;
    Term seen = Term::ansi_bbs(Term::kLenient), before = seen;
    int64_t first = 0, last = 0, first_key = -1;
    int command = 0;
    bool iac = false, recording = false;
    // Reads what comes for `ms`, or until `done()` holds once nothing has come for `quiet_ms`.
    auto read_for = [&](int ms, int quiet_ms, const std::function<bool()>& done) {
      int64_t end = now_ns() + int64_t{ms} * 1'000'000;
      while (now_ns() < end) {
        if (done && done() && now_ns() - last > int64_t{quiet_ms} * 1'000'000) return true;
        pollfd p = {caller, POLLIN, 0};
        if (poll(&p, 1, 1) <= 0) continue;
        char buf[4096];
        ssize_t n = recv(caller, buf, sizeof buf, MSG_DONTWAIT);
        if (n <= 0) return done && done();
        int64_t gap = now_ns() - last;
        last = now_ns();
        if (!first) first = last;
        // A write's bytes that come within a burst's gap make one screen, at its first byte.
        if (recording && (r.screens.empty() || gap > zb::kBurstGapNs))
          r.screens.push_back({last - first_key, seen});
        for (ssize_t i = 0; i < n; ++i) {
          char b = buf[i];
          if (command > 0) {
            --command;
          } else if (iac) {
            iac = false;
            if (b == '\xff') seen.feed(&b, 1);
            if (static_cast<unsigned char>(b) >= 0xFB && b != '\xff') command = 1;
          } else if (b == '\xff') {
            iac = true;
          } else {
            seen.feed(&b, 1);
          }
        }
        if (recording) r.screens.back().term = seen;
        // The screen before the prompt's frame: row 12 without the prompt's first letter.
        if (seen.row(12).find('P') == std::string::npos) before = seen;
      }
      return done && done();
    };
    auto sends = [&](const std::string& k) { return send(caller, k.data(), k.size(), 0) > 0; };
    const zt::PsCourier& ps = zt::ps_courier();
    bool ok = read_for(60000, 0, [&] { return seen.row_has(12, "Press Enter"); });
    if (ok) {
      r.opening_s = static_cast<double>(last - first) / 1e9;
      r.opening_target_s = 11.0 + static_cast<double>(zb::ideal_bytes(before, seen, true, true)) *
                                      10 / static_cast<double>(baud);
    }
    ok = ok && sends("\r\x1b[B\r\r\r") &&
         read_for(90000, 500, [&] { return seen.has("Please Enter the handle you currently"); });
    r.asked = seen;
    recording = !relay;
    int64_t typed = 0;
    for (size_t i = 0; ok && i < ps.general_keys.size(); ++i) {
      ok = sends(ps.general_keys.substr(i, 1));
      typed = now_ns();
      if (first_key < 0) first_key = typed;
      read_for(10, 0, nullptr);
    }
    ok = ok && read_for(90000, 1000, [&] { return seen.has(zt::kPsCourierAnswers[0].prompt); });
    recording = false;
    r.last_key_ns = typed - first_key;
    if (ok && relay) {
      r.echo_s = static_cast<double>(last - typed) / 1e9;
      r.newest_s = static_cast<double>(zb::ideal_bytes(r.asked, seen, true, true)) * 10 /
                   static_cast<double>(baud);
    }
    std::string keys = zt::ps_keys_with("");
    ok = ok && sends(keys.substr(keys.find(ps.general_keys) + ps.general_keys.size()));
    ok = ok && read_for(120000, 500, [&] { return seen.has("Yeah, that's what I thought..."); });
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == 0) kill(pid, SIGTERM);
    waitpid(pid, &status, 0);
    r.bytes = relay ? line->carried() : 0;
    r.file_ok = ok && slurp(dir + "/PS-ZOKAP.CUR") == ps.file;
  }
  fs::remove_all(dir);
  return r;
}

// The echo's lag of a writer that, whenever a line of `baud` bit/s is free, sends the fewest
// bytes (tests/support/ideal.cpp) from what the caller shows to the newest screen the program
// shows at that moment (`fast`'s screens and their times): the last key to the end of the first
// screen with the first courier question wholly on the line; -1 where no screen has it.
double newest_screen_echo(const SlowRun& fast, long baud) {
  const std::vector<TimedScreen>& screens = fast.screens;
  size_t echo = 0;
  while (echo < screens.size() && !screens[echo].term.has(zt::kPsCourierAnswers[0].prompt)) ++echo;
  if (echo == screens.size()) return -1;
  Term shown = fast.asked;
  int64_t t = 0, ns_per_byte = int64_t{10'000'000'000} / baud;  // from the first key
  for (size_t newest = 0;;) {
    // The line idles until the program shows a screen.
    if (screens[newest].t_ns > t) t = screens[newest].t_ns;
    while (newest + 1 < screens.size() && screens[newest + 1].t_ns <= t) ++newest;
    size_t bytes = zb::ideal_bytes(shown, screens[newest].term, true, true);
    t += static_cast<int64_t>(bytes) * ns_per_byte;
    shown = screens[newest].term;
    if (newest >= echo) return static_cast<double>(t - fast.last_key_ns) / 1e9;
    if (bytes == 0) ++newest;  // nothing to send: the line waits for the next screen
  }
}

bool slow_lines(const std::string& zokapp) {
  bool all = true;
  // The program's screens and their times for the same keys at the same times, on a fast line.
  SlowRun fast = slow_run(zokapp, 0, false);
  for (long baud : {2400L, 9600L}) {
    SlowRun paced = slow_run(zokapp, baud, true), plain = slow_run(zokapp, baud, false);
    double ideal = newest_screen_echo(fast, baud);
    std::string rate = std::to_string(baud) + " bit/s";
    double goal = baud <= 2400 ? 1.2 : 1e9;
    bool echo_met =
        paced.echo_s >= 0 && ideal > 0 &&
        (baud > 2400 ? paced.echo_s <= plain.echo_s + 0.1 : paced.echo_s <= goal * ideal);
    add("Slow line " + rate + ", echo typed ahead",
        fmt("%.2f s", paced.echo_s) + fmt(" (ideal %.2f s,", ideal) +
            fmt(" x%.2f; newest screen alone", ideal > 0 ? paced.echo_s / ideal : -1) +
            fmt(" %.2f s;", paced.newest_s) + fmt(" not paced %.2f s)", plain.echo_s),
        baud <= 2400 ? "<= 1.2x the ideal" : "not above the line not paced", echo_met,
        "DOOR32 door (line 3 " + std::to_string(baud) +
            ") behind tests/support/slow_line.h at that rate; the 92 keys of the general answers "
            "typed at the handle question a key each 10 ms: the last key to the last byte of the "
            "first courier question's screen; ideal: a writer that, whenever the line is free, "
            "sends tests/support/ideal.cpp's bytes from the caller's screen to the newest screen "
            "the door shows then (its screens and their times for the same keys on a loopback "
            "socket, not paced), the echo when that question's screen is wholly on the line; "
            "newest screen alone: the bytes from the handle question to that screen at the line's "
            "rate; not paced: --baud 0");
    add("Slow line " + rate + ", bytes on the line",
        std::to_string(paced.bytes) + " (not paced " + std::to_string(plain.bytes) + ")",
        baud <= 2400 ? "fewer than not paced" : "-", baud <= 2400 ? paced.bytes < plain.bytes : -1,
        "the whole PS courier application as above; application file " +
            std::string(paced.file_ok && plain.file_ok ? "right" : "WRONG") + " both ways");
    bool opening_met = paced.opening_s >= 0 && paced.opening_s <= paced.opening_target_s + 1 &&
                       paced.opening_s >= 11.0;
    add("Slow line " + rate + ", the opening's end",
        fmt("%.2f s", paced.opening_s) +
            fmt(" (11 s + the prompt frame's bytes: %.2f s;", paced.opening_target_s) +
            fmt(" not paced %.2f s)", plain.opening_s),
        "within 1 s of 11 s + its bytes' time", opening_met,
        "the caller's first byte to the last byte of the frame that draws the prompt on row 12");
    all = all && paced.file_ok && plain.file_ok;
  }
  return all && fast.file_ok;
}

/* ---- 3. Single waits on the real terminal ---------------------------------------------------
 */

// In the pseudo-terminal: starts the real terminal and times waits of the lengths the program
// uses, writing one overshoot in microseconds per line to `fd`.
int wait_child(int fd) {
  if (!zok::port::start_terminal()) return 2;
  const unsigned kLengths[] = {20, 25, 50, 75, 100, 150};
  char line[32];
  for (int round = 0; round < 40; ++round) {
    for (unsigned ms : kLengths) {
      int64_t t0 = now_ns();
      zok::delay(ms);
      int64_t over = now_ns() - t0 - int64_t{ms} * 1'000'000;
      int n = std::snprintf(line, sizeof line, "%lld\n", static_cast<long long>(over / 1000));
      if (write(fd, line, static_cast<size_t>(n)) < 0) break;
    }
  }
  close(fd);
  zok::exit(1);
}

bool single_waits() {
  int p[2];
  if (pipe(p) != 0) return false;
  std::string self = fs::read_symlink("/proc/self/exe").string();
  std::vector<double> over_ms;
  {
    Session s({self, "wait-child", std::to_string(p[1])}, kEnv, "");
    close(p[1]);
    s.wait_exit(60000);
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = read(p[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    close(p[0]);
    for (const char* c = out.c_str(); *c;) {
      char* end;
      long long us = std::strtoll(c, &end, 10);
      if (end == c) break;
      over_ms.push_back(static_cast<double>(us) / 1000.0);
      c = *end ? end + 1 : end;
    }
  }
  if (over_ms.empty()) {
    std::fprintf(stderr, "single waits: the child timed nothing\n");
    return false;
  }
  double m = median(over_ms);
  add("Overshoot of a single wait, median", fmt("%.3f ms", m), "< 0.2 ms", m < 0.2,
      "in the program's process on the real terminal: delay(20..150 ms) timed with "
      "CLOCK_MONOTONIC, " +
          std::to_string(over_ms.size()) + " waits; p90 " +
          fmt("%.3f ms", percentile(over_ms, .9)) + ", max " +
          fmt("%.3f ms", percentile(over_ms, 1)));
  return true;
}

/* ---- 4. Heap allocations after start ------------------------------------------------------- */

bool allocations(const std::string& zokapp) {
  std::string lib = self_dir() + "/libzokalloc.so";
  if (!fs::exists(lib)) {
    std::fprintf(stderr, "allocations: %s is missing\n", lib.c_str());
    return false;
  }
  std::string dir = temp_dir();
  std::string log = dir + "/alloc.log";
  std::vector<std::string> env = kEnv;
  env.push_back("LD_PRELOAD=" + lib);
  env.push_back("ZOKALLOC_LOG=" + log);
  bool ok;
  {
    Session s({zokapp}, env, dir);
    Script sc(s);
    ok = sc.opening() && sc.courier() && sc.courier(2) && sc.leave_from_second_entry();
    s.wait_exit(5000);
    if (!ok) std::fprintf(stderr, "allocations: %s\n", sc.error.c_str());
  }
  std::string text = slurp(log);
  fs::remove_all(dir);
  if (!ok) return false;
  // Each allocation is an "alloc" line and its frames. Its caller is named by the first frame
  // in the program itself (addr2line turns its offset into a function).
  long total = -1;
  std::map<std::string, int> callers;
  std::string name = fs::path(zokapp).filename().string();
  bool want = false;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    std::string line = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
    pos = nl == std::string::npos ? text.size() : nl + 1;
    if (line.rfind("alloc ", 0) == 0) {
      want = true;
    } else if (line.rfind("total ", 0) == 0) {
      total = std::atol(line.c_str() + 6);
    } else if (want && line.find("/" + name + "(") != std::string::npos) {
      want = false;
      std::string where = line;
      size_t plus = line.find("(+0x");
      if (plus != std::string::npos) {
        std::string off = line.substr(plus + 2, line.find(')', plus) - plus - 2);
        std::string cmd = "addr2line -f -C -e '" + zokapp + "' " + off + " 2>/dev/null";
        if (FILE* p = popen(cmd.c_str(), "r")) {
          char fn[512] = "", loc[512] = "";
          if (std::fgets(fn, sizeof fn, p) && std::fgets(loc, sizeof loc, p)) {
            fn[std::strcspn(fn, "\n")] = 0, loc[std::strcspn(loc, "\n")] = 0;
            where = std::string(fn) + " at " + fs::path(loc).filename().string();
          }
          pclose(p);
        }
      }
      callers[where]++;
    }
  }
  std::string who;
  for (auto& [where, n] : callers) {
    who += (who.empty() ? "" : "; ") + where + " x" + std::to_string(n);
  }
  add("Heap allocations after the first frame", total < 0 ? "?" : std::to_string(total), "0",
      total == 0,
      "LD_PRELOAD counter of malloc/calloc/realloc/posix_memalign over the PS courier "
      "application typed twice" +
          (who.empty() ? std::string() : " (callers: " + who + ")"));
  return total >= 0;
}

/* ---- 5. The character set asked of the terminal ------------------------------------------- */

// One start of the program in `env`, its terminal answering or not, up to its first frame (the
// read that brings the erasing of the display): the times from the fork to the first frame
// and from the read that brings the probe's request to the first frame, in milliseconds (-1
// where there is none).
struct Start {
  double frame_ms = -1, after_probe_ms = -1;
  size_t probes = 0;
};
Start start_once(const std::string& zokapp, const std::vector<std::string>& env, bool answers) {
  std::string dir = temp_dir();
  Start r;
  {
    Session s({zokapp}, env, dir);
    s.answers = answers;
    int64_t probe_at = 0, frame_at = 0;
    s.on_bytes = [&](std::string_view, int64_t t) {
      const std::string& out = s.output();  // (the piece is its tail)
      if (!probe_at && out.find("\x1b[6n") != out.npos) probe_at = t, ++r.probes;
      // The first frame's clearing: after the request, where the probe (which clears first) came.
      size_t after = out.find("\x1b[6n");
      if (!frame_at && out.find("\x1b[2J", after == out.npos ? 0 : after) != out.npos) frame_at = t;
    };
    s.pump_until([&] { return frame_at != 0; }, 5000);
    if (frame_at) r.frame_ms = (frame_at - s.started_ns()) / 1e6;
    if (frame_at && probe_at) r.after_probe_ms = (frame_at - probe_at) / 1e6;
    kill(s.pid(), SIGTERM);
    s.wait_exit(5000);
  }
  fs::remove_all(dir);
  return r;
}

bool character_set_probe(const std::string& zokapp) {
  const std::vector<std::string> c_locale = {"TERM=xterm-256color", "LANG=C", "LC_ALL=C"};
  constexpr int kRuns = 7;
  struct Variant {
    Variant(const std::vector<std::string>& e, bool a) : env(&e), answers(a) {}
    const std::vector<std::string>* env;
    bool answers;
    std::vector<double> frame, after_probe;
    size_t probes = 0;
  };
  Variant named(kEnv, false);        // C.UTF-8: not asked
  Variant answered(c_locale, true);  // the C locale, answered at once
  Variant silent(c_locale, false);   // the C locale, no answer
  // Taken in turns, so that the machine's load falls on all three alike.
  for (int run = 0; run < kRuns; ++run) {
    for (Variant* v : {&named, &answered, &silent}) {
      Start st = start_once(zokapp, *v->env, v->answers);
      if (st.frame_ms >= 0) v->frame.push_back(st.frame_ms);
      if (st.after_probe_ms >= 0) v->after_probe.push_back(st.after_probe_ms);
      v->probes += st.probes;
    }
  }
  bool whole = named.frame.size() == kRuns && answered.frame.size() == kRuns &&
               silent.frame.size() == kRuns && named.probes == 0 &&
               answered.probes == static_cast<size_t>(kRuns) &&
               silent.probes == static_cast<size_t>(kRuns);
  double wait_ms = median(silent.after_probe),
         added_ms = median(answered.frame) - median(named.frame);
  add("Probe's wait, a terminal that does not answer, median of " + std::to_string(kRuns),
      fmt("%.1f ms", wait_ms) + fmt(" (max %.1f ms;", percentile(silent.after_probe, 1.0)) +
          fmt(" first frame %.1f ms after start)", median(silent.frame)),
      "<= 500 ms", whole && wait_ms <= 500,
      "pty, LC_ALL=C, nothing answers ESC [ 6 n: from the read that brings the probe to the "
      "one that brings the first frame's erase (the wait is 400 ms)");
  add("First frame after start, terminal asked and answering, median of " + std::to_string(kRuns),
      fmt("%.2f ms", median(answered.frame)) + fmt(" (%+.2f ms", added_ms) +
          fmt(" against %.2f ms not asked)", median(named.frame)),
      "< 10 ms", whole && median(answered.frame) < 10,
      "pty, LC_ALL=C, the benchmark answering the cursor position request as a UTF-8 terminal "
      "as soon as it reads it: from the fork to the read that brings the first frame's erase; "
      "not asked: LC_ALL=C.UTF-8, the same");
  if (!whole) std::fprintf(stderr, "character set probe: a start did not reach its first frame\n");
  return whole;
}

/* ---- Driving one application (the memory check) ---------------------------------------------
 */

int script_courier(const std::vector<std::string>& cmd) {
  std::string dir = temp_dir();
  bool slow = cmd.front().find("valgrind") != std::string::npos;
  Session s(cmd, kEnv, dir);
  Script sc(s, slow ? 20 : 1);
  bool ok = sc.opening() && sc.courier() && sc.leave_from_second_entry();
  int status = s.wait_exit(30000 * sc.slow);
  std::string file = slurp(dir + "/PS-ZOKAP.CUR");
  fs::remove_all(dir);
  int rc = 0;
  if (!ok) {
    std::fprintf(stderr, "courier run: %s\nscreen:\n", sc.error.c_str());
    for (int y = 1; y <= Term::kRows; ++y) std::fprintf(stderr, "|%s|\n", s.term().row(y).c_str());
    rc = 1;
  }
  if (file != zt::ps_courier().file) {
    std::fprintf(stderr, "courier run: PS-ZOKAP.CUR holds %zu bytes, not the 874 expected\n",
                 file.size());
    rc = 1;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 1) {
    std::fprintf(stderr, "courier run: exit status %d, signal %d (1 expected)\n",
                 WIFEXITED(status) ? WEXITSTATUS(status) : -1,
                 WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    rc = 1;
  }
  // valgrind's own report, when it went to a file.
  for (const std::string& a : cmd) {
    if (a.rfind("--log-file=", 0) == 0) {
      std::string log = slurp(a.substr(11));
      size_t at = log.find("ERROR SUMMARY");
      std::printf("%s\n", rc ? log.c_str() : log.substr(at == std::string::npos ? 0 : at).c_str());
    }
  }
  std::printf("courier run: %s, %zu bytes out, exit status %d\n", rc ? "FAILED" : "as expected",
              s.total_bytes(), WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  return rc;
}

int usage() {
  std::fprintf(stderr,
               "usage: zokbench [--zokapp PATH] [--idle SECONDS] [--only courier|door|"
               "interactive|menu|slow|waits|alloc|probe|plain]\n"
               "       zokbench script courier -- COMMAND...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && args[0] == "wait-child" && args.size() == 2) {
    return wait_child(std::atoi(args[1].c_str()));
  }
  if (!args.empty() && args[0] == "script") {
    if (args.size() < 4 || args[1] != "courier" || args[2] != "--") return usage();
    return script_courier(std::vector<std::string>(args.begin() + 3, args.end()));
  }
  std::string zokapp = self_dir() + "/zokapp";
  double idle_s = 10;
  // One part: courier (the door's and the plain mode's runs too), door (the slow lines too),
  // interactive (menu too), menu, slow, waits, alloc, probe or plain.
  std::string only;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--zokapp" && i + 1 < args.size()) {
      zokapp = args[++i];
    } else if (args[i] == "--only" && i + 1 < args.size()) {
      only = args[++i];
    } else if (args[i] == "--idle" && i + 1 < args.size()) {
      idle_s = std::atof(args[++i].c_str());
    } else {
      return usage();
    }
  }
  auto run = [&](const char* name) { return only.empty() || only == name; };
  bool ok = true;
  if (run("courier")) ok = courier_application(zokapp) && ok;
  if (run("courier")) ok = courier_without_bce(zokapp) && ok;
  if (run("courier") || run("door")) ok = courier_door(zokapp) && ok;
  if (run("door")) ok = opening_socket(zokapp) && ok;
  if (run("interactive")) ok = interactive(zokapp, idle_s) && ok;
  if (run("interactive") || run("menu")) ok = arrow_moves(zokapp, false) && ok;
  if (run("interactive") || run("menu")) ok = arrow_moves(zokapp, true) && ok;
  if (run("door") || run("slow")) ok = slow_lines(zokapp) && ok;
  if (run("waits")) ok = single_waits() && ok;
  if (run("alloc")) ok = allocations(zokapp) && ok;
  if (run("probe")) ok = character_set_probe(zokapp) && ok;
  if (run("courier") || run("plain")) ok = courier_plain(zokapp) && ok;

  std::printf("| Figure | Measured | Target | | Method |\n|---|---|---|---|---|\n");
  for (const Figure& f : figures) {
    std::printf("| %s | %s | %s | %s | %s |\n", f.name.c_str(), f.value.c_str(), f.target.c_str(),
                f.verdict.c_str(), f.method.c_str());
  }
  return ok ? 0 : 1;
}
