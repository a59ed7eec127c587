#include "support/ideal.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

#include "text/codepage.h"

namespace zb {
namespace {

using Term = zt::TerminalModel;
constexpr int kRows = Term::kRows, kCols = Term::kCols;
constexpr int kInf = 1 << 28;
constexpr int kNothing = INT_MIN;  // no ED done: the rows below are as they were
constexpr int kUnknown = -1;       // a cursor column or row not known (after ED 2 in ANSI.SYS)

// What the terminal does and takes: erasing in the current colours (BCE), and a client of the
// board tradition, which reads only what ANSI.SYS reads.
struct Rules {
  bool bce = true;
  bool ansi_sys = false;
  bool raw = false;  // the PC character set itself: one byte a glyph
};

struct Cell {
  char32_t ch = U' ';
  int fg = -1, bg = -1;
};
using Grid = std::vector<Cell>;  // kRows * kCols, row by row

bool blank(char32_t c) {
  return c == U' ' || c == U'\u00A0';
}

// The terminal shows cell `have` as `want`.
bool shows_as(const Cell& have, const Cell& want) {
  return have.ch == want.ch && have.bg == want.bg && (blank(want.ch) || have.fg == want.fg);
}

// An erase in background `fill` gives `want`.
bool erased_as(int fill, const Cell& want) {
  return want.ch == U' ' && want.bg == fill;
}

int digits(int n) {
  int d = 1;
  while (n >= 10) n /= 10, ++d;
  return d;
}

// "ESC [ n c", the n left out when it is 1.
int csi(int n) {
  return n == 1 ? 3 : 3 + digits(n);
}

/* ---- Moves ---------------------------------------------------------------------------------- */
// In ANSI.SYS: no CHA, VPA or RI, no CUP with a parameter left out, and from the place after the
// last column (where ANSI.SYS has gone on to the next row already) only CUP; a line feed may
// return the carriage there too (a telnet client's terminal), so it is only taken from column 1.

// Along a row from column `from` (kCols: waiting to wrap) to column `to`.
int along(int from, int to, const Rules& r) {
  if (from == to) return 0;
  int best = r.ansi_sys ? kInf : csi(to + 1);  // CHA
  if (from == kCols && r.ansi_sys) return best;
  best = std::min(best, 1 + (to == 0 ? 0 : csi(to)));  // CR, CR CUF
  if (from == kCols) return best;
  if (to > from) return std::min(best, csi(to - from));  // CUF
  return std::min({best, csi(from - to), from - to});    // CUB, BS
}

// Up or down from row `from` to row `to` in column `x`, the column kept.
int upright(int from, int to, int x, const Rules& r) {
  if (from == to) return 0;
  int best = r.ansi_sys ? kInf : csi(to + 1);  // VPA
  if (to > from) {
    best = std::min(best, csi(to - from));                           // CUD
    return r.ansi_sys && x != 0 ? best : std::min(best, to - from);  // LF
  }
  best = std::min(best, csi(from - to));                            // CUU
  return std::min(best, from - to == 1 && !r.ansi_sys ? 2 : kInf);  // RI
}

int cup(int x, int y, const Rules& r) {
  if (x == 0) return y == 0 ? 3 : 3 + digits(y + 1);
  if (y == 0 && !r.ansi_sys) return 4 + digits(x + 1);  // ESC [ ; c H
  return 4 + digits(y + 1) + digits(x + 1);
}

int move(int fx, int fy, int tx, int ty, const Rules& r) {
  if (fx == kUnknown) return cup(tx, ty, r);
  if (fy == ty) return std::min(along(fx, tx, r), cup(tx, ty, r));
  int best = std::min(cup(tx, ty, r), 1 + upright(fy, ty, 0, r) + along(0, tx, r));
  if (fx == kCols && r.ansi_sys) return best;
  best = std::min(best, along(fx, tx, r) + upright(fy, ty, tx, r));  // along first
  if (fx != kCols) best = std::min(best, upright(fy, ty, fx, r) + along(fx, tx, r));
  return best;
}

/* ---- Colours -------------------------------------------------------------------------------- */

// Bytes of the SGR parameter that sets colour `c` (as the model holds it).
int param(int c, bool fg) {
  if (c < 0 || c < 8) return 2;   // 39 / 49, 30-37 / 40-47
  if (c < 16) return fg ? 2 : 3;  // 90-97 / 100-107
  if (c & 0x1000000) {
    return 5 + digits((c >> 16) & 0xFF) + 1 + digits((c >> 8) & 0xFF) + 1 + digits(c & 0xFF);
  }
  return 5 + digits(c & 0xFF);  // 38;5;n
}

int xterm_sgr(int f0, int b0, int f1, int b1) {
  bool fc = f0 != f1, bc = b0 != b1;
  if (!fc && !bc) return 0;
  int n = 3 + (fc ? param(f1, true) : 0) + (bc ? param(b1, false) : 0) + (fc && bc);
  if (f1 < 0 && b1 < 0) n = std::min(n, 3);  // ESC [ m
  return n;
}

// ANSI.SYS's SGR: 0 (not bold, and the client's own colours, which clients do not agree on:
// both halves set again after it), 1 (bold: 30-37 bright), 30-37 and 40-47, each at most once
// and in that order: the fewest bytes of those that take every colour `f0` on `b0` may stand
// for (-1: any) to `f1` on `b1`, kInf where none does. A foreground -1 wanted is one left
// unknown.
int ansi_sys_sgr(int f0, int b0, int f1, int b1) {
  static std::vector<int> table;
  auto at = [](int f0, int b0, int f1, int b1) {
    return (((f0 + 1) * 9 + (b0 + 1)) * 17 + (f1 + 1)) * 9 + (b1 + 1);
  };
  if (table.empty()) {
    table.assign(17 * 9 * 17 * 9, kInf);
    for (int fa = -1; fa < 16; ++fa) {
      for (int ba = -1; ba < 8; ++ba) {
        for (int ft = -1; ft < 16; ++ft) {
          for (int bt = 0; bt < 8; ++bt) {
            int best = fa == ft && ba == bt ? 0 : kInf;
            for (int set = 1; set < 16; ++set) {
              bool reset = set & 1, bold = set & 2, fg = set & 4, bg = set & 8;
              if (ft < 0 && (bold || fg)) continue;
              bool right = true;
              for (int f = fa < 0 ? 0 : fa; right && f <= (fa < 0 ? 15 : fa); ++f) {
                for (int b = ba < 0 ? 0 : ba; right && b <= (ba < 0 ? 7 : ba); ++b) {
                  int base = f & 7, bright = f >> 3, back = b;
                  if (reset) base = -1, bright = 0, back = -1;  // the client's own
                  if (bold) bright = 1;
                  if (fg) base = ft & 7;
                  if (bg) back = bt;
                  right = (ft < 0 || (base >= 0 && base + 8 * bright == ft)) && back == bt;
                }
              }
              int n = reset + bold + 2 * fg + 2 * bg;
              int params = reset + bold + fg + bg;
              if (right) best = std::min(best, 3 + n + params - 1);
            }
            table[at(fa, ba, ft, bt)] = best;
          }
        }
      }
    }
  }
  // A default or extended colour: none of these gives it, nor are they known in that dialect.
  if (b1 < 0 || f0 >= 16 || f1 >= 16 || b0 >= 8 || b1 >= 8) return kInf;
  return table[at(f0, b0, f1, b1)];
}

int sgr(int f0, int b0, int f1, int b1, const Rules& r) {
  return r.ansi_sys ? ansi_sys_sgr(f0, b0, f1, b1) : xterm_sgr(f0, b0, f1, b1);
}

int glyph_bytes(char32_t c) {
  char b[4];
  return zok::text::utf8_encode(c, b);
}

/* ---- The search -------------------------------------------------------------------------------
 */

// A state between rows: the cursor (x kCols: waiting to wrap on row y), the colour, and the
// background an ED filled the rows below with (kNothing when none).
struct State {
  int cost;
  int x, y;
  int fg, bg;
  int erased;
};

class Search {
 public:
  Search(const Grid& want, Rules rules) : want_(want), rules_(rules) {
    for (const Cell& c : want) {
      if (!blank(c.ch)) add(fgs_, c.fg);
      add(bgs_, c.bg);
    }
  }

  // The cheapest way through all rows over `view` from `starts`; the cost to stand at
  // (`x`, `y`) then (waiting to wrap at its end if `wrap`), kInf when there is none.
  int frame(const Grid& view, std::vector<State> starts, int x, int y, bool wrap) {
    std::vector<State> states = std::move(starts);
    prune(states);
    for (int r = 0; r < kRows; ++r) {
      std::vector<State> next;
      // States are grouped by what the rows below hold.
      std::vector<int> groups;
      for (const State& s : states) add(groups, s.erased);
      for (int e : groups) {
        std::vector<State> in;
        for (const State& s : states) {
          if (s.erased == e) in.push_back(s);
        }
        std::vector<Cell> row = row_view(view, e, r);
        bool right = true;
        for (int c = 0; c < kCols; ++c) right = right && shows_as(row[c], want_[r * kCols + c]);
        if (right) {
          next.insert(next.end(), in.begin(), in.end());  // nothing to do on this row
          if (!erase_helps_below(view, e, r)) continue;
        }
        work_row(row.data(), &want_[r * kCols], r, in, next);
      }
      states = std::move(next);
      prune(states);
    }
    int best = kInf;
    for (const State& s : states) {
      // A cursor to be left waiting to wrap is taken as one in the last column unless it is.
      int end = !wrap                      ? to_cursor(s, x, y)
                : s.x == kCols && s.y == y ? 0
                                           : move(s.x, s.y, kCols - 1, y, rules_);
      best = std::min(best, s.cost + end);
    }
    return best;
  }

  // Works one row: the exits of drawing `want` over `view` on row `r` from `in`.
  void work_row(const Cell* view, const Cell* want, int r, const std::vector<State>& in,
                std::vector<State>& out) const {
    std::vector<int> fgs = fgs_, bgs = bgs_;
    for (const State& s : in) add(fgs, s.fg), add(bgs, s.bg);
    int nb = static_cast<int>(bgs.size()), nc = static_cast<int>(fgs.size()) * nb;
    auto index = [&](int fg, int bg) {
      int f = static_cast<int>(std::find(fgs.begin(), fgs.end(), fg) - fgs.begin());
      int b = static_cast<int>(std::find(bgs.begin(), bgs.end(), bg) - bgs.begin());
      return f * nb + b;
    };
    // Layers: 0 the row as it stands; then for each background an erase can fill with, the
    // row erased by EL from some place on, and by ED (the rows below too).
    std::vector<int> fills;
    for (int b : bgs) {
      int fill = rules_.bce ? b : -1;
      bool useful = false;
      for (int x = 0; x < kCols && !useful; ++x) useful = erased_as(fill, want[x]);
      if (useful) add(fills, fill);
    }
    int nl = 1 + 2 * static_cast<int>(fills.size());
    auto fill_of = [&](int layer) { return fills[(layer - 1) / 2]; };
    auto ok = [&](int layer, int x) {
      return layer == 0 ? shows_as(view[x], want[x]) : erased_as(fill_of(layer), want[x]);
    };
    int e_in = in.front().erased;

    std::vector<int> cost(static_cast<size_t>(kCols + 1) * nl * nc, kInf);
    auto at = [&](int i, int l, int c) -> int& {
      return cost[(static_cast<size_t>(i) * nl + l) * nc + c];
    };
    auto exit = [&](int v, int x, int c, int erased) {
      out.push_back(State{v, x, r, fgs[c / nb], bgs[c % nb], erased});
    };
    std::vector<int> last_wrong(nl, -1), next_wrong0(kCols + 1, kCols);
    for (int l = 0; l < nl; ++l) {
      for (int x = 0; x < kCols; ++x) {
        if (!ok(l, x)) last_wrong[l] = x;
      }
    }
    for (int x = kCols - 1; x >= 0; --x) next_wrong0[x] = ok(0, x) ? next_wrong0[x + 1] : x;
    int first_wrong0 = next_wrong0[0];
    std::vector<int> run_start(nl, 0);

    for (int i = 0; i <= kCols; ++i) {
      // In from the states before.
      if (i < kCols && i <= first_wrong0) {
        for (const State& s : in) {
          int& v = at(i, 0, index(s.fg, s.bg));
          v = std::min(v, s.cost + move(s.x, s.y, i, r, rules_));
        }
      }
      // Right over cells that are right (never to the place after the last column).
      for (int l = 0; l < nl && i < kCols; ++l) {
        if (i > 0 && !ok(l, i - 1)) run_start[l] = i;
        for (int c = 0; c < nc; ++c) {
          int& v = at(i, l, c);
          for (int j = run_start[l]; j < i; ++j) {
            if (at(j, l, c) < kInf) v = std::min(v, at(j, l, c) + along(j, i, rules_));
          }
        }
      }
      // A colour change alone, before an erase that fills with it.
      if (i < kCols) {
        for (int l = 0; l < nl; ++l) {
          for (int c = 0; c < nc; ++c) {
            int v = at(i, l, c);
            if (v >= kInf) continue;
            for (int d = 0; d < nc; ++d) {
              int w = v + sgr(fgs[c / nb], bgs[c % nb], fgs[d / nb], bgs[d % nb], rules_);
              if (w < at(i, l, d)) at(i, l, d) = w;
            }
          }
        }
      }
      // EL and ED from here (ANSI.SYS has no ED but ED 2).
      if (i < kCols) {
        for (int c = 0; c < nc; ++c) {
          if (at(i, 0, c) >= kInf) continue;
          int fill = rules_.bce ? bgs[c % nb] : -1;
          auto f = std::find(fills.begin(), fills.end(), fill);
          if (f == fills.end()) continue;
          int l = 1 + 2 * static_cast<int>(f - fills.begin());
          at(i, l, c) = std::min(at(i, l, c), at(i, 0, c) + 3);
          if (!rules_.ansi_sys) at(i, l + 1, c) = std::min(at(i, l + 1, c), at(i, 0, c) + 3);
        }
      }
      // Out from here.
      for (int l = 0; l < nl; ++l) {
        if (i <= last_wrong[l]) continue;
        for (int c = 0; c < nc; ++c) {
          if (at(i, l, c) < kInf) exit(at(i, l, c), i, c, l > 0 && l % 2 == 0 ? fill_of(l) : e_in);
        }
      }
      if (i == kCols) break;
      // ECH from here over a run of wanted blanks in the current background (not in ANSI.SYS).
      for (int c = 0; c < nc && !rules_.ansi_sys; ++c) {
        int v = at(i, 0, c);
        if (v >= kInf) continue;
        int fill = rules_.bce ? bgs[c % nb] : -1;
        for (int n = 1; i + n <= kCols && erased_as(fill, want[i + n - 1]); ++n) {
          int k = next_wrong0[i + n], w = v + csi(n);
          if (k == kCols) {
            exit(w, i, c, e_in);  // the cursor stays
          } else {
            at(k, 0, c) = std::min(at(k, 0, c), w + along(i, k, rules_));
          }
          if (i + n < kCols && i + n != k)
            at(i + n, 0, c) = std::min(at(i + n, 0, c), w + along(i, i + n, rules_));
        }
      }
      // The cell under the cursor written, in any colours it can be written in; in ANSI.SYS
      // never the bottom-right cell, after which it scrolls the screen.
      if (rules_.ansi_sys && r == kRows - 1 && i == kCols - 1) continue;
      const Cell& g = want[i];
      int bytes = rules_.raw ? 1 : glyph_bytes(g.ch);
      for (int l = 0; l < nl; ++l) {
        for (int c = 0; c < nc; ++c) {
          int v = at(i, l, c);
          if (v >= kInf) continue;
          int f0 = fgs[c / nb], b0 = bgs[c % nb];
          for (size_t f = 0; f < fgs.size(); ++f) {
            if (!blank(g.ch) && fgs[f] != g.fg) continue;
            int to = index(fgs[f], g.bg);
            int& w = at(i + 1, l, to);
            w = std::min(w, v + sgr(f0, b0, fgs[f], g.bg, rules_) + bytes);
          }
        }
      }
    }
  }

  // The cursor from state `s` to (`x`, `y`) once every row is right: a move, or along its row
  // over the cells on the way, written again in the colours it stands in where each of them
  // shows so (a blank in its background, any other glyph in both its colours).
  int to_cursor(const State& s, int x, int y) const {
    int best = move(s.x, s.y, x, y, rules_);
    if (s.y != y || s.x < 0 || s.x >= x || s.bg < 0) return best;
    int bytes = 0;
    for (int c = s.x; c < x; ++c) {
      const Cell& g = want_[y * kCols + c];
      if (g.bg != s.bg || (!blank(g.ch) && g.fg != s.fg)) return best;
      bytes += rules_.raw ? 1 : glyph_bytes(g.ch);
    }
    return std::min(best, bytes);
  }

  const std::vector<int>& fgs() const { return fgs_; }
  const std::vector<int>& bgs() const { return bgs_; }

 private:
  template <typename T>
  static void add(std::vector<T>& v, T x) {
    if (std::find(v.begin(), v.end(), x) == v.end()) v.push_back(x);
  }

  std::vector<Cell> row_view(const Grid& view, int erased, int r) const {
    if (erased == kNothing)
      return std::vector<Cell>(view.begin() + r * kCols, view.begin() + (r + 1) * kCols);
    return std::vector<Cell>(kCols, Cell{U' ', 0, erased});
  }

  // Some row below `r` wants a blank an erase could give where it is not shown yet.
  bool erase_helps_below(const Grid& view, int erased, int r) const {
    if (erased != kNothing) return false;
    for (int i = (r + 1) * kCols; i < kRows * kCols; ++i) {
      if (want_[i].ch == U' ' && !shows_as(view[i], want_[i])) return true;
    }
    return false;
  }

  // Drops states that another of the same group makes no cheaper: one that can stand where it
  // stands, in its colour, for no more (anywhere, where its place is not known).
  void prune(std::vector<State>& states) const {
    std::sort(states.begin(), states.end(),
              [](const State& a, const State& b) { return a.cost < b.cost; });
    std::vector<State> kept;
    for (const State& s : states) {
      bool dominated = false;
      for (const State& k : kept) {
        if (k.erased != s.erased) continue;
        int reach = s.x == kUnknown ? 0
                    : s.x == kCols
                        ? (k.x == kCols && k.y == s.y ? 0 : kInf)
                        : (k.x == s.x && k.y == s.y ? 0 : move(k.x, k.y, s.x, s.y, rules_));
        if (k.cost + reach + sgr(k.fg, k.bg, s.fg, s.bg, rules_) <= s.cost) {
          dominated = true;
          break;
        }
        // From the wrap place only CR, CHA and CUP lead on, at most 8 bytes anywhere.
        if (s.x == kCols && k.cost + 8 + sgr(k.fg, k.bg, s.fg, s.bg, rules_) <= s.cost) {
          dominated = true;
          break;
        }
      }
      if (!dominated) kept.push_back(s);
    }
    states = std::move(kept);
  }

  const Grid& want_;
  Rules rules_;
  std::vector<int> fgs_, bgs_;
};

// The cells of the screen; in the PC character set itself its byte 0xFF is the no-break space.
Grid grid_of(const Term& t) {
  Grid g(kRows * kCols);
  for (int y = 0; y < kRows; ++y) {
    for (int x = 0; x < kCols; ++x) {
      const Term::Cell& c = t.cell(x + 1, y + 1);
      char32_t ch = t.raw() && c.ch == 0xFF ? U'\u00A0' : c.ch;
      g[y * kCols + x] = Cell{ch, c.fg, c.bg};
    }
  }
  return g;
}

bool row_blank(const Grid& g, int r) {
  for (int x = 0; x < kCols; ++x) {
    if (!blank(g[r * kCols + x].ch)) return false;
  }
  return true;
}

// Rows of `want` that `have` moved up `k` rows shows already, blank rows left out.
int rows_up(const Grid& have, const Grid& want, int k) {
  int n = 0;
  for (int r = 0; r + k < kRows; ++r) {
    if (row_blank(want, r)) continue;
    bool same = true;
    for (int x = 0; x < kCols && same; ++x) {
      same = shows_as(have[(r + k) * kCols + x], want[r * kCols + x]);
    }
    n += same;
  }
  return n;
}

}  // namespace

size_t ideal_bytes(const Term& from, const Term& to, bool bce, bool ansi_sys) {
  const Rules rules{bce, ansi_sys, to.raw()};
  Grid have = grid_of(from), want = grid_of(to);
  Search search(want, rules);
  State start{0, from.cx() - 1, from.cy() - 1, from.fg(), from.bg(), kNothing};
  if (from.pending_wrap()) start.x = kCols;
  int tx = to.cx() - 1, ty = to.cy() - 1;
  bool twrap = to.pending_wrap();
  int best = search.frame(have, {start}, tx, ty, twrap);

  // The backgrounds an erase could fill with, and the foregrounds to be in after it.
  std::vector<int> fills, fgs = search.fgs();
  for (const Cell& c : want) {
    int fill = bce ? c.bg : -1;
    if (c.ch == U' ' && std::find(fills.begin(), fills.end(), fill) == fills.end())
      fills.push_back(fill);
  }
  if (std::find(fgs.begin(), fgs.end(), start.fg) == fgs.end()) fgs.push_back(start.fg);

  // All of it erased first (ED 2), in each background; in ANSI.SYS the cursor's place is not
  // known after it (ANSI.SYS homes it, others do not).
  int ed2_x = ansi_sys ? kUnknown : start.x, ed2_y = ansi_sys ? kUnknown : start.y;
  for (int fill : fills) {
    Grid view(kRows * kCols, Cell{U' ', 0, fill});
    std::vector<State> starts;
    for (int f : fgs) {
      int fb = bce ? fill : start.bg;
      int fg = bce ? f : start.fg;
      starts.push_back(
          State{sgr(start.fg, start.bg, fg, fb, rules) + 4, ed2_x, ed2_y, fg, fb, kNothing});
      if (!bce) break;
    }
    best = std::min(best, search.frame(view, starts, tx, ty, twrap));
  }

  // The terminal's own scroll, by the numbers of rows that the screens suggest.
  int plain = rows_up(have, want, 0);
  std::vector<std::pair<int, int>> ks;
  for (int k = 1; k < kRows; ++k) {
    int n = rows_up(have, want, k);
    if (n > plain) ks.push_back({n, k});
  }
  std::sort(ks.rbegin(), ks.rend());
  if (ks.size() > 3) ks.resize(3);
  for (const auto& rows_k : ks) {
    int k = rows_k.second;  // a variable of its own: clang 14 captures no structured binding
    for (int fill : fills) {
      int bg = bce ? fill : -1;
      Grid view(kRows * kCols);
      for (int r = 0; r < kRows; ++r) {
        for (int x = 0; x < kCols; ++x) {
          view[r * kCols + x] = r + k < kRows ? have[(r + k) * kCols + x] : Cell{U' ', 0, bg};
        }
      }
      // The line feeds from a place on the bottom row, in the fill's background: from the wrap
      // place after a CR; in ANSI.SYS, whose line feed may return the carriage, not from there
      // (only CUP leaves it), and with a CR after them where the column is not the first.
      auto feed = [&](const State& s, std::vector<State>& starts) {
        if (ansi_sys && s.x == kCols) return;
        int cr = s.x == kCols || (ansi_sys && s.x != 0) ? 1 : 0;
        int x = cr ? 0 : s.x;
        for (int f : fgs) {
          int fg = bce ? f : s.fg, b = bce ? fill : s.bg;
          int cost = s.cost + cr + sgr(s.fg, s.bg, fg, b, rules) + k;
          if (cost < kInf) starts.push_back(State{cost, x, kRows - 1, fg, b, kNothing});
          if (!bce) break;
        }
      };
      // Scrolled first: to the bottom row keeping the column, or to its start.
      std::vector<State> starts;
      for (State s : {start, State{start.cost, 0, start.y, start.fg, start.bg, kNothing}}) {
        if (s.x != start.x) s.cost += along(start.x, 0, rules);
        if (s.x == kCols || s.cost >= kInf) continue;
        s.cost += upright(s.y, kRows - 1, s.x, rules);
        s.y = kRows - 1;
        feed(s, starts);
      }
      State home{start.cost + cup(0, kRows - 1, rules), 0, kRows - 1, start.fg, start.bg, kNothing};
      feed(home, starts);
      best = std::min(best, search.frame(view, starts, tx, ty, twrap));
      // The bottom row drawn first as it will stand, then scrolled.
      int drawn = kRows - 1 - k;
      std::vector<State> ends;
      search.work_row(&have[(kRows - 1) * kCols], &want[drawn * kCols], kRows - 1, {start}, ends);
      std::vector<State> after;
      for (const State& s : ends) feed(s, after);
      if (after.empty()) continue;
      Grid moved = view;
      std::copy(want.begin() + drawn * kCols, want.begin() + (drawn + 1) * kCols,
                moved.begin() + drawn * kCols);
      best = std::min(best, search.frame(moved, after, tx, ty, twrap));
    }
  }
  if (from.cursor_visible() != to.cursor_visible()) best += 6;
  return static_cast<size_t>(best);
}

}  // namespace zb
