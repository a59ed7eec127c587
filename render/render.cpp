// The renderer: for each frame, the fewest bytes it can find that bring the terminal from what
// it shows to the screen to show. What each sequence costs is render/render_cost.h.
//
// Each row that needs changing is drawn by a dynamic programme over its cells (render/row.h),
// rows top to bottom, over the frame's tables (render/tables.h) and through the writer of the
// sequences (render/writer.h).
//
// The screen to show is first put in the terminal's terms: in a character set that lacks the
// full block (the ASCII look-alikes), a full block is a blank whose background is the block's
// colour, bright colours too (SGR 100-107): it looks the same, where "#" would not. So the
// programme's backgrounds are the sixteen colours, not the attribute byte's eight.
//
// A frame is drawn in up to three ways and the shortest is sent: over the screen as it stands;
// after erasing the display from the first changed row down (ED); and after the terminal's own
// scroll (line feeds on the bottom row), when the new screen is the old one moved up.
//
// Nothing here allocates: the programme's tables are static and sized for the worst row.
#include "render/render.h"

#include <cstring>
#include <initializer_list>

#include "render/render_cost.h"
#include "render/row.h"
#include "render/tables.h"
#include "render/writer.h"

namespace zok::render {

using con::kCols;
using con::kRows;
using con::Screen;
using cost::Colour;
using cost::kWrap;

namespace {

// One way of drawing the frame: what comes before the rows, and what the rows then hold.
struct Frame {
  RowView rows[kRows];
  State start;
  char* begin;
  char* end;  // after the bytes so far
};

// The most common background among the cells of `next` from row `from` on that an erase
// gives.
int erased_background(const Glyphs& t, const Screen& next, int from, int to) {
  int count[16] = {};
  for (int y = from; y < to; ++y) {
    for (int x = 0; x < kCols; ++x) {
      if (t.erased[next.ch[y][x]]) ++count[bg_of(next.attr[y][x])];
    }
  }
  int best = 0;
  for (int b = 1; b < 16; ++b) {
    if (count[b] > count[best]) best = b;
  }
  return best;
}

// The bytes of writing the cells of `next` from the cursor of `s` up to column `x` of its row
// again, in the colours the terminal writes in: -1 where one of them would show otherwise (a
// blank in another background, any other glyph in other colours, the colours not known) or
// the cursor is not to the left of `x` on row `y`.
int rewrite_bytes(const State& s, const Screen& next, const Glyphs& g, int x, int y) {
  if (s.y != y || s.x < 0 || s.x >= x || s.colour.bg < 0) return -1;
  int n = 0;
  for (int c = s.x; c < x; ++c) {
    uint8_t ch = next.ch[y][c], a = next.attr[y][c];
    if (bg_of(a) != s.colour.bg || (!g.blank[ch] && fg_of(a) != s.colour.fg)) return -1;
    n += g.len[ch];
  }
  return n;
}

// The cursor from `s` to its place in `next` once every row is right: the cheapest move, or
// along its row over the cells on the way written again where that is shorter (one blank
// typed: its byte, where a move right takes three).
void to_cursor(State& s, const Screen& next, const Context& cx, Out& o) {
  int rewrite = rewrite_bytes(s, next, cx.glyphs, next.x, next.y);
  if (rewrite >= 0 && rewrite < cx.model.moves.move(s.x, s.y, next.x, next.y).cost) {
    for (int c = s.x; c < next.x; ++c) o.glyph(next.ch[next.y][c], cx.bytes);
  } else {
    o.move(s.x, s.y, next.x, next.y);
  }
  s.x = next.x, s.y = next.y;
}

// The rows from the frame's start, top to bottom, then the cursor to its place.
void draw_rows(Frame& f, const Screen& next, const Context& cx) {
  int wrong[kRows];
  for (int y = 0; y < kRows; ++y) {
    wrong[y] = first_wrong(cx.glyphs, f.rows[y], next.ch[y], next.attr[y]);
  }
  Out o{f.end, &cx.model.moves};
  State s = f.start;
  for (int y = 0; y < kRows; ++y) {
    if (wrong[y] < 0) continue;
    Target t;
    t.x = next.x, t.y = next.y;
    for (int z = y + 1; z < kRows; ++z) {
      if (wrong[z] < 0) continue;
      uint8_t c = next.ch[z][wrong[z]], a = next.attr[z][wrong[z]];
      t = Target{wrong[z], z, true, cx.glyphs.blank[c], Colour{fg_of(a), bg_of(a)}};
      break;
    }
    Row(f.rows[y], next.ch[y], next.attr[y], y, cx).draw(s, t, o);
  }
  to_cursor(s, next, cx, o);
  f.end = o.p;
  f.start = s;  // now the state at the end
}

// Rows that match `next` when the shown screen moves up `k` rows.
int rows_matching_up(const Screen& shown, const Screen& next, int k) {
  int n = 0;
  for (int y = 0; y + k < kRows; ++y) {
    n += std::memcmp(shown.ch[y + k], next.ch[y], kCols) == 0 &&
         std::memcmp(shown.attr[y + k], next.attr[y], kCols) == 0;
  }
  return n;
}

char g_other[kRenderCap];  // where a second way of drawing the frame is written

// A frame being drawn: the screens, what the terminal is known to stand in, and the shortest
// way found so far, written to the output.
struct Drawing {
  const Screen& shown;  // what the terminal shows, when `valid`
  bool valid;
  const Screen& next;
  const Context& cx;
  State now;  // where the terminal stands, as far as it is known
  Frame best;

  Out aside() const { return Out{g_other, &cx.model.moves}; }
  // Draws the rows of `other`, written aside from `begin`, and keeps it when it is shorter.
  void consider(Frame& other);
};

void Drawing::consider(Frame& other) {
  draw_rows(other, next, cx);
  if (other.end - other.begin >= best.end - best.begin) return;
  size_t n = static_cast<size_t>(other.end - other.begin);
  std::memcpy(best.begin, other.begin, n);
  best.end = best.begin + n;
  best.start = other.start;
}

// Where the terminal stands before the frame: its cursor and the colour it writes in, where
// its contents are known.
State known_state(const Shown& shown) {
  State now;
  if (!shown.valid) return now;
  now = State{shown.screen.x, shown.screen.y, Colour{}};
  if (shown.attr >= 0) {
    uint8_t a = static_cast<uint8_t>(shown.attr);
    now.colour = Colour{shown.attr & Shown::kFgUnknown ? -1 : fg_of(a), bg_of(a)};
  }
  return now;
}

// The clearing of a screen whose contents are unknown, after SGR 0 (which ends whatever
// attributes another program left): ED 2 in the terminal's default colours, every cell of the
// window; for a door's caller, whose client's own colours are not known, in light grey on
// black, set after SGR 0 (the window is taken as the screen's size there). In a terminal the
// cursor goes home first; ANSI.SYS homes it after, others do not, so there its place is not
// known after. In a window taller than the screen the scroll region is given back before all
// (it homes the cursor too): a frame cut short may have left the screen's rows set as one, and
// the scroll of a later frame would then reach the rows below the screen. What the rows then
// hold, and where the terminal stands.
void clear_unknown(Frame& f, Out& o, const Context& cx) {
  if (cx.ansi_sys) {
    constexpr Colour kGreyOnBlack{7, 0};
    o.ansi_sys_colour(cost::ansi_sys_reset(kGreyOnBlack), kGreyOnBlack);
    o.str("\x1b[2J");
    for (RowView& r : f.rows) r = RowView{RowView::kErased, nullptr, nullptr, kGreyOnBlack.bg};
    f.start = State{cost::kNowhere, cost::kNowhere, kGreyOnBlack};
  } else {
    if (cx.model.scrolls.in_region) o.str(cost::kRegionOff);
    o.str("\x1b[0m\x1b[H\x1b[2J");
    for (RowView& r : f.rows) r.kind = RowView::kDefault;
    f.start = State{0, 0, Colour{}};
  }
}

// The first way: the frame over the screen as it stands, or after clearing a screen whose
// contents are unknown, written from `at`.
void draw_over_screen(Drawing& d, char* at) {
  Frame& f = d.best;
  f.begin = at;
  Out b{at, &d.cx.model.moves};
  if (!d.valid) {
    clear_unknown(f, b, d.cx);
  } else {
    for (int y = 0; y < kRows; ++y) {
      f.rows[y] = RowView{RowView::kCells, d.shown.ch[y], d.shown.attr[y], 0};
    }
    f.start = d.now;
  }
  f.end = b.p;
  draw_rows(f, d.next, d.cx);
}

// The colour to erase the screen in from `top` on: background `bg`, and the foreground kept,
// or that of the first glyph to come in this background (none is needed before a glyph).
Colour erase_colour(const Drawing& d, int top, int bg) {
  Colour c{d.now.colour.fg, bg};
  if (c.fg >= 0) return c;
  for (int i = top * kCols; i < kRows * kCols; ++i) {
    uint8_t ch = d.next.ch[i / kCols][i % kCols], a = d.next.attr[i / kCols][i % kCols];
    if (!d.cx.glyphs.blank[ch] && bg_of(a) == bg) return Colour{fg_of(a), bg};
  }
  return c;
}

// The second way: the screen erased (ED) from the start of the first changed row `top` down in
// background `bg`.
void erase_from_row_start(Drawing& d, int top, int bg) {
  Frame e;
  e.begin = g_other;
  Out w = d.aside();
  State st = d.now;
  Colour c = erase_colour(d, top, bg);
  w.colour(st.colour, c, d.cx.palette);
  w.move(st.x, st.y, 0, top);
  w.str(cost::kEd);
  for (int y = 0; y < kRows; ++y) {
    e.rows[y] = y < top ? d.best.rows[y] : RowView{RowView::kErased, nullptr, nullptr, bg};
  }
  e.start = State{0, top, c};
  e.end = w.p;
  d.consider(e);
}

// The same for all of the screen, where its contents are unknown (after SGR 0) or where ED is
// not to be had (ANSI.SYS): ED 2 in background `bg`, the cursor taken home before it in a
// terminal, its place not known after it in ANSI.SYS.
void erase_whole(Drawing& d, int bg) {
  Frame e;
  e.begin = g_other;
  Out w = d.aside();
  State st = d.now;
  Colour c = erase_colour(d, 0, bg);
  if (d.cx.ansi_sys) {
    // Where the contents are unknown the change goes by way of SGR 0 (see clear_unknown).
    if (d.valid) {
      w.colour(st.colour, c, d.cx.palette);
    } else {
      w.ansi_sys_colour(cost::ansi_sys_reset(c), c);
    }
    w.str("\x1b[2J");
    e.start = State{cost::kNowhere, cost::kNowhere, c};
  } else {
    if (!d.valid) w.str("\x1b[0m");
    w.colour(st.colour, c, d.cx.palette);
    w.str("\x1b[H\x1b[2J");
    e.start = State{0, 0, c};
  }
  for (RowView& r : e.rows) r = RowView{RowView::kErased, nullptr, nullptr, bg};
  e.end = w.p;
  d.consider(e);
}

// The third way: the first changed row `top` drawn, then the screen erased in background `bg`
// from where the row's wanted blanks in it run to its end (`from`).
void erase_after_first_row(Drawing& d, int top, int from, int bg) {
  Frame e;
  e.begin = g_other;
  Out w = d.aside();
  State st = d.now;
  Target t;
  t.x = from < kCols ? from : 0, t.y = from < kCols ? top : top + 1;
  t.has_colour = true, t.blank = true, t.colour = Colour{-1, bg};
  Row(d.best.rows[top], d.next.ch[top], d.next.attr[top], top, d.cx).draw(st, t, w);
  w.move(st.x, st.y, t.x, t.y);
  st.x = t.x, st.y = t.y;
  Colour c{st.colour.fg, bg};
  w.colour(st.colour, c, d.cx.palette);
  st.colour = c;
  w.str(cost::kEd);
  for (int y = 0; y < kRows; ++y) {
    e.rows[y] = y < top    ? d.best.rows[y]
                : y == top ? RowView{RowView::kCells, d.next.ch[y], d.next.attr[y], 0}
                           : RowView{RowView::kErased, nullptr, nullptr, bg};
  }
  e.start = st;
  e.end = w.p;
  d.consider(e);
}

// The ways that erase the screen from the first changed row down, in the background most
// wanted there: ED from that row, or from the end of its wanted text; ED 2 where the contents
// are unknown or where the terminal has no ED.
void try_erasing_down(Drawing& d) {
  const Glyphs& t = d.cx.glyphs;
  const cost::Erases& erases = d.cx.model.erases;
  int top = -1, rows = 0;
  for (int y = 0; y < kRows; ++y) {
    if (first_wrong(t, d.best.rows[y], d.next.ch[y], d.next.attr[y]) < 0) continue;
    if (top < 0) top = y;
    ++rows;
  }
  if (top < 0) return;
  bool many = rows >= cost::kEraseDownRows;
  int bg = erased_background(t, d.next, top, kRows);
  if (d.valid && erases.to_screen_end(bg)) {
    if (many) erase_from_row_start(d, top, bg);
    int from = kCols;
    while (from > 0 && t.erased[d.next.ch[top][from - 1]] &&
           bg_of(d.next.attr[top][from - 1]) == bg)
      --from;
    if (many && (from < kCols || top + 1 < kRows)) erase_after_first_row(d, top, from, bg);
  } else if (!d.valid || many) {
    int all = erased_background(t, d.next, 0, kRows);
    if (erases.whole(all)) erase_whole(d, all);
  }
}

// The way after the terminal's own scroll by `k` rows in background `bg`: line feeds on the
// bottom row move every row up and bring in a blank row, in the current background with BCE,
// in the default colours without. Drawn after the scroll or (`bottom_first`) with the bottom
// row drawn first as it will stand once moved up (a line written on the bottom row, then a
// new line: the parting line's way). In a window larger than the screen, as cost::Scrolls
// says.
void scroll(Drawing& d, int k, int bg, bool bottom_first) {
  const cost::Model& m = d.cx.model;
  const Screen& s = d.shown;
  bool bce = m.erases.bce && !m.scrolls.in_default_colours;
  Frame u;
  u.begin = g_other;
  Out w = d.aside();
  State st = d.now;
  int drawn = kRows - 1 - k;  // the row of `next` drawn on the bottom row first
  RowView bottom{RowView::kCells, s.ch[kRows - 1], s.attr[kRows - 1], 0};
  if (bottom_first) {
    if (first_wrong(d.cx.glyphs, bottom, d.next.ch[drawn], d.next.attr[drawn]) < 0) return;
    // ANSI.SYS's bottom-right cell takes no glyph: a row to be moved up must have a blank there.
    if (d.cx.ansi_sys && !d.cx.glyphs.erased[d.next.ch[drawn][kCols - 1]]) return;
    Target t;
    t.x = -1, t.y = kRows - 1;
    t.has_colour = bce, t.blank = true, t.colour = Colour{-1, bg};
    Row(bottom, d.next.ch[drawn], d.next.attr[drawn], kRows - 1, d.cx).draw(st, t, w);
  }
  if (m.scrolls.in_region) {
    w.str(cost::kRegion);
    st.x = 0, st.y = 0;
  }
  if (st.x == kWrap) {
    w.move(st.x, st.y, 0, st.y);  // CR; CUP where ANSI.SYS has gone on to the next row
    st.x = 0;
  }
  w.upright(st.y, kRows - 1);
  st.y = kRows - 1;
  if (m.scrolls.in_default_colours) {
    w.str("\x1b[0m");
    st.colour = Colour{};
  } else if (bce) {
    Colour c{st.colour.fg < 0 ? cost::kAnyForeground : st.colour.fg, bg};
    w.colour(st.colour, c, d.cx.palette);
    st.colour = c;
  }
  w.repeat(cost::kLf, k);
  if (m.scrolls.in_region) {
    w.str(cost::kRegionOff);
    st.x = 0, st.y = 0;
  } else if (!m.moves.lf_keeps_column) {
    w.str(cost::kCr);  // the column after a line feed is the terminal's guess: make it sure
    st.x = 0;
  }
  for (int y = 0; y < kRows; ++y) {
    if (bottom_first && y == drawn) {
      u.rows[y] = RowView{RowView::kCells, d.next.ch[y], d.next.attr[y], 0};
    } else if (y + k < kRows) {
      u.rows[y] = RowView{RowView::kCells, s.ch[y + k], s.attr[y + k], 0};
    } else if (bce) {
      u.rows[y] = RowView{RowView::kErased, nullptr, nullptr, bg};
    } else {
      u.rows[y] = RowView{RowView::kDefault};
    }
  }
  u.start = st;
  u.end = w.p;
  d.consider(u);
}

// The ways after a scroll, by the number of rows that makes the most rows match, where that
// gains enough of them over the screen as it stands.
void try_scrolling(Drawing& d) {
  int same = rows_matching_up(d.shown, d.next, 0), best_k = 0, best_rows = same;
  if (same + cost::kScrollGain > kRows - 1) return;  // no scroll can gain as many rows
  for (int k = 1; k < kRows; ++k) {
    int m = rows_matching_up(d.shown, d.next, k);
    if (m > best_rows) best_rows = m, best_k = k;
  }
  if (best_k == 0 || best_rows < same + cost::kScrollGain) return;
  int bg = erased_background(d.cx.glyphs, d.next, kRows - best_k, kRows);
  for (bool bottom_first : {false, true}) scroll(d, best_k, bg, bottom_first);
}

// The screen `next` in the terminal's terms, as the renderer draws it and holds what the
// terminal shows: every attribute's blink bit dropped (the terminal shows none), so that its
// upper half is the background alone; and where the character set lacks the full block (not on
// ANSI.SYS's line, which has eight backgrounds and never the look-alikes), each full block a
// blank whose background is the block's colour.
const Screen& in_terminal_terms(const Screen& next, const Glyphs& t, bool ansi_sys) {
  static Screen want;
  want = next;
  for (int y = 0; y < kRows; ++y) {
    for (int x = 0; x < kCols; ++x) {
      uint8_t& c = want.ch[y][x];
      uint8_t& a = want.attr[y][x];
      a &= 0x7F;
      if (t.solid[c] && !ansi_sys) c = ' ', a = static_cast<uint8_t>(fg_of(a) << 4 | fg_of(a));
    }
  }
  return want;
}

// The shown screen made `next`, and the colour the terminal was left in.
void remember(Shown& shown, const Screen& next, Colour c) {
  Screen& s = shown.screen;
  shown.attr = c.bg < 0 ? -1 : c.fg < 0 ? c.bg << 4 | Shown::kFgUnknown : c.bg << 4 | c.fg;
  std::memcpy(s.ch, next.ch, sizeof s.ch);
  std::memcpy(s.attr, next.attr, sizeof s.attr);
  s.x = next.x;
  s.y = next.y;
  s.cursor_visible = next.cursor_visible;
  shown.valid = true;
}

}  // namespace

size_t render(Shown& shown, const Screen& next, RenderMode mode, char* out, size_t cap) {
  if (cap < kRenderCap) return 0;
  // ANSI.SYS's callers are taken as 80x25, and have neither 24-bit colours nor DECSTBM.
  bool ansi_sys = mode.ansi_sys;
  Palette palette = ansi_sys             ? Palette::kAnsiSys
                    : mode.truecolor     ? Palette::kRgb
                    : mode.bright_by_256 ? Palette::kBrightBy256
                                         : Palette::kAnsi16;
  bool wide = mode.cols > kCols && !ansi_sys, tall = mode.rows > kRows && !ansi_sys;
  cost::Sgr sgr = measure_sgr(palette);
  sgr.ansi_sys = ansi_sys;
  Context cx{cost::Model{cost::Moves{mode.lf_keeps_column, ansi_sys}, sgr,
                         cost::Erases{mode.bce, wide, tall, ansi_sys},
                         cost::Scrolls{tall, wide && mode.bce}},
             prepare_glyphs(*mode.glyphs), *mode.glyphs, palette, ansi_sys};
  const Screen& s = shown.screen;
  const Screen& want = in_terminal_terms(next, cx.glyphs, ansi_sys);
  // ANSI.SYS has no way to hide the cursor: it stays shown there.
  bool show_cursor = next.cursor_visible && (!shown.valid || !s.cursor_visible) && !ansi_sys;

  Out o{out, &cx.model.moves};
  if ((!shown.valid || s.cursor_visible != next.cursor_visible) && !ansi_sys) {
    if (!next.cursor_visible) o.str("\x1b[?25l");
  }
  Drawing d{s, shown.valid, want, cx, known_state(shown), {}};
  draw_over_screen(d, o.p);
  try_erasing_down(d);
  if (shown.valid) try_scrolling(d);

  o.p = d.best.end;
  remember(shown, want, d.best.start.colour);
  if (show_cursor) o.str("\x1b[?25h");
  return static_cast<size_t>(o.p - out);
}

}  // namespace zok::render
