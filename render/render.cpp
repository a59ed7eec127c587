// The renderer: for each frame, the fewest bytes it can find that bring the terminal from what
// it shows to the screen to show.
//
// What counts is what the terminal shows. A cell is right when its glyph and its background are
// right and, for a glyph that draws foreground pixels, its foreground; the blanks (codes 0, 32
// and 255) draw none, so their foreground never needs sending. Two codes whose glyphs go out
// as the same bytes are the same glyph.
//
// Each row that needs changing is drawn by a dynamic programme over its cells, left to right.
// Its state is the cursor's column and the colour the terminal writes in; from a state the
// next step writes the cell under the cursor (after a colour change if it needs one), moves
// right over cells that are right already (CUF or CHA), erases characters from the cursor
// (ECH) or the rest of the row (EL). Erasing is only used where the terminal erases in the
// current background (BCE) and the erased cells are the blanks wanted there. A row is entered
// by the cheapest move from where the cursor stands (CUP, CR, LF, BS, CUU, CUD, CUF, CUB,
// CHA, VPA and pairs of them) and left in the state that is cheapest once the move and the
// colour change to the next row's first change are counted. Rows go top to bottom.
//
// A frame is drawn in up to three ways and the shortest is sent: over the screen as it stands;
// after erasing the display from the first changed row down (ED, with BCE); and after the
// terminal's own scroll (line feeds on the bottom row), when the new screen is the old one
// moved up.
//
// Nothing here allocates: the programme's tables are static and sized for the worst row.
#include "render/render.h"

#include <cstring>
#include <initializer_list>

namespace zok::con {
namespace {

constexpr uint32_t kVga[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                               0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                               0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

/* ---- What sequences cost ------------------------------------------------------------------ */

// A cursor column; kCols is the place after the last column, where a glyph written in it
// leaves the cursor waiting to wrap. From there only CR, CHA and CUP are sent, since
// terminals disagree about what the other moves do then.
constexpr int kWrap = kCols;

int digits(int n) {
  return n >= 100 ? 3 : n >= 10 ? 2 : 1;
}
// "ESC [ n c" with the n left out when it is 1.
int seq1(int n) {
  return n == 1 ? 3 : 3 + digits(n);
}
// CHA to column x, VPA to row y (both from 0).
int cha(int x) {
  return seq1(x + 1);
}
int vpa(int y) {
  return seq1(y + 1);
}
// CUP: "ESC [ H" home, "ESC [ r H" to column 1, "ESC [ r ; c H".
int cup(int x, int y) {
  if (x == 0) return y == 0 ? 3 : 3 + digits(y + 1);
  return 4 + digits(y + 1) + digits(x + 1);
}

// A move along the row.
enum class Along : uint8_t { kNone, kCha, kCr, kCrCuf, kCuf, kCub, kBs };
struct AlongMove {
  int cost;
  Along how;
};

AlongMove along(int from, int to) {
  if (from == to) return {0, Along::kNone};
  AlongMove best{cha(to), Along::kCha};
  auto consider = [&](int cost, Along how) {
    if (cost < best.cost) best = {cost, how};
  };
  if (to == 0) {
    consider(1, Along::kCr);
  } else {
    consider(1 + seq1(to), Along::kCrCuf);
  }
  if (from != kWrap) {
    if (to > from) {
      consider(seq1(to - from), Along::kCuf);
    } else {
      consider(seq1(from - to), Along::kCub);
      consider(from - to, Along::kBs);
    }
  }
  return best;
}

// A move up or down the column, never from the wrap place.
enum class Upright : uint8_t { kNone, kVpa, kLf, kCud, kCuu, kRi };
struct UprightMove {
  int cost;
  Upright how;
};

// Whether a line feed keeps the column, for the frame being rendered (RenderMode).
bool g_lf_keeps_column = true;

UprightMove upright(int from, int to) {
  if (from == to) return {0, Upright::kNone};
  UprightMove best{vpa(to), Upright::kVpa};
  auto consider = [&](int cost, Upright how) {
    if (cost < best.cost) best = {cost, how};
  };
  if (to > from) {
    if (g_lf_keeps_column) consider(to - from, Upright::kLf);
    consider(seq1(to - from), Upright::kCud);
  } else {
    consider(seq1(from - to), Upright::kCuu);
    if (from - to == 1) consider(2, Upright::kRi);
  }
  return best;
}

// A move anywhere: along the row, CUP, CR then up or down then along, or up or down then
// along.
enum class Way : uint8_t { kAlong, kCup, kCrFirst, kUprightFirst };
struct Move {
  int cost;
  Way way;
};

Move move(int fx, int fy, int tx, int ty) {
  if (fy == ty) return {along(fx, tx).cost, Way::kAlong};
  Move best{cup(tx, ty), Way::kCup};
  int up = upright(fy, ty).cost;
  int cr = 1 + up + along(0, tx).cost;
  if (cr < best.cost) best = {cr, Way::kCrFirst};
  if (fx != kWrap) {
    int first = up + along(fx, tx).cost;
    if (first < best.cost) best = {first, Way::kUprightFirst};
  }
  return best;
}

/* ---- Writing ------------------------------------------------------------------------------ */

// The colour the terminal writes in: PC foreground 0-15 and background 0-7, -1 unknown.
struct Colour {
  int fg = -1, bg = -1;
};

// Appends to a buffer known to be large enough.
struct Out {
  char* p;

  void str(const char* s) {
    while (*s) *p++ = *s++;
  }
  void num(unsigned n) {
    char d[10];
    int k = 0;
    do {
      d[k++] = static_cast<char>('0' + n % 10);
      n /= 10;
    } while (n);
    while (k) *p++ = d[--k];
  }
  void seq(int n, char final) {
    str("\x1b[");
    if (n != 1) num(static_cast<unsigned>(n));
    *p++ = final;
  }
  void repeat(char c, int n) {
    while (n-- > 0) *p++ = c;
  }
  void along(int from, int to) {
    switch (zok::con::along(from, to).how) {
      case Along::kNone:
        break;
      case Along::kCha:
        seq(to + 1, 'G');
        break;
      case Along::kCr:
        *p++ = '\r';
        break;
      case Along::kCrCuf:
        *p++ = '\r';
        seq(to, 'C');
        break;
      case Along::kCuf:
        seq(to - from, 'C');
        break;
      case Along::kCub:
        seq(from - to, 'D');
        break;
      case Along::kBs:
        repeat('\b', from - to);
        break;
    }
  }
  void upright(int from, int to) {
    switch (zok::con::upright(from, to).how) {
      case Upright::kNone:
        break;
      case Upright::kVpa:
        seq(to + 1, 'd');
        break;
      case Upright::kLf:
        repeat('\n', to - from);
        break;
      case Upright::kCud:
        seq(to - from, 'B');
        break;
      case Upright::kCuu:
        seq(from - to, 'A');
        break;
      case Upright::kRi:
        str("\x1bM");
        break;
    }
  }
  void cup(int x, int y) {
    str("\x1b[");
    if (x != 0 || y != 0) num(static_cast<unsigned>(y + 1));
    if (x != 0) {
      *p++ = ';';
      num(static_cast<unsigned>(x + 1));
    }
    *p++ = 'H';
  }
  void move(int fx, int fy, int tx, int ty) {
    switch (zok::con::move(fx, fy, tx, ty).way) {
      case Way::kAlong:
        along(fx, tx);
        break;
      case Way::kCup:
        cup(tx, ty);
        break;
      case Way::kCrFirst:
        *p++ = '\r';
        upright(fy, ty);
        along(0, tx);
        break;
      case Way::kUprightFirst:
        upright(fy, ty);
        along(fx, tx);
        break;
    }
  }
  void rgb(uint32_t c) {
    num(c >> 16);
    *p++ = ';';
    num((c >> 8) & 0xFF);
    *p++ = ';';
    num(c & 0xFF);
  }
  // Colour change from `from` to `to`: only the halves that change.
  void colour(Colour from, Colour to, bool truecolor) {
    bool fg_changes = from.fg != to.fg, bg_changes = from.bg != to.bg;
    if (!fg_changes && !bg_changes) return;
    str("\x1b[");
    if (fg_changes) {
      if (truecolor) {
        str("38;2;");
        rgb(kVga[to.fg]);
      } else {
        int a = ansi_colour(to.fg);
        num(static_cast<unsigned>(a < 8 ? 30 + a : 90 + a - 8));
      }
      if (bg_changes) *p++ = ';';
    }
    if (bg_changes) {
      if (truecolor) {
        str("48;2;");
        rgb(kVga[to.bg]);
      } else {
        num(static_cast<unsigned>(40 + ansi_colour(to.bg)));
      }
    }
    *p++ = 'm';
  }
  void glyph(uint8_t code, const GlyphBytes& g) {
    for (int k = 0; k < g.len[code] && k < 4; ++k) *p++ = g.bytes[code][k];
  }
};

// The longest cursor move ("ESC [ 25 ; 80 H"), colour change ("ESC [ 38;2;r;g;b ; 48;2;r;g;b m"
// with three digits each) and glyph, and what precedes the first frame.
constexpr size_t kLongestMove = 8, kLongestColour = 36, kLongestGlyph = 4, kPreamble = 64;
static_assert(sizeof(GlyphBytes::bytes[0]) == kLongestGlyph);
static_assert(kRenderCap >=
                  kRows * kCols * (kLongestMove + kLongestColour + kLongestGlyph) + kPreamble,
              "a frame that changes every cell fits");
// What a frame here takes at most: the preamble (cursor hidden, colours reset, a colour, the
// screen erased, or the line feeds of a scroll with a row drawn before them), for each row a
// move in and for each cell a colour change and a glyph, the row's way out counted too (a move
// and a colour change), and the last move and the cursor shown. Each way of drawing a frame
// is written whole, also one that is then not kept.
constexpr size_t kRowAtMost =
    2 * kLongestMove + kLongestColour + kCols * (kLongestColour + kLongestGlyph);
static_assert(kRenderCap >= kPreamble + kRows + kRowAtMost + kRows * kRowAtMost + kLongestMove + 8,
              "the renderer's own frames fit");

/* ---- The frame's tables ------------------------------------------------------------------- */

// What the character set makes of each code, worked out again only when it changes.
struct Glyphs {
  GlyphBytes seen;  // the table these were worked out from
  bool ready = false;
  uint8_t same[256];  // the smallest code that goes out as the same bytes
  uint8_t len[256];   // bytes of the glyph
  bool blank[256];    // draws no foreground pixels
  bool erased[256];   // goes out as the blank an erase leaves (a space)
};
Glyphs g_glyphs;

void prepare_glyphs(const GlyphBytes& g) {
  Glyphs& t = g_glyphs;
  if (t.ready && std::memcmp(&t.seen, &g, sizeof g) == 0) return;
  t.seen = g;
  for (int c = 0; c < 256; ++c) {
    int len = g.len[c] < 4 ? g.len[c] : 4;
    t.len[c] = static_cast<uint8_t>(len);
    t.same[c] = static_cast<uint8_t>(c);
    for (int d = 0; d < c; ++d) {
      if (g.len[d] == g.len[c] && std::memcmp(g.bytes[d], g.bytes[c], len) == 0) {
        t.same[c] = t.same[d];
        break;
      }
    }
    t.erased[c] = len == 1 && g.bytes[c][0] == ' ';
    t.blank[c] = c == 0 || c == ' ' || c == 0xFF || t.erased[c];
  }
  t.ready = true;
}

// What the terminal holds in a row before the frame's changes: cells of a screen, the blanks an
// erase left in background `bg`, or blanks in the terminal's default colours.
struct RowView {
  enum Kind : uint8_t { kCells, kErased, kDefault } kind = kCells;
  const uint8_t* ch = nullptr;
  const uint8_t* attr = nullptr;
  int bg = 0;
};

int fg_of(uint8_t a) {
  return a & 0x0F;
}
int bg_of(uint8_t a) {
  return (a >> 4) & 0x07;
}

// Whether the terminal shows cell x of `row` as the wanted code and attribute.
bool right(const RowView& row, int x, uint8_t c, uint8_t a) {
  const Glyphs& t = g_glyphs;
  switch (row.kind) {
    case RowView::kCells:
      return t.same[row.ch[x]] == t.same[c] && bg_of(row.attr[x]) == bg_of(a) &&
             (t.blank[c] || fg_of(row.attr[x]) == fg_of(a));
    case RowView::kErased:
      return t.erased[c] && bg_of(a) == row.bg;
    case RowView::kDefault:
      break;
  }
  return false;
}

// The first cell of the row that is not right, or -1.
int first_wrong(const RowView& row, const uint8_t* ch, const uint8_t* attr) {
  if (row.kind == RowView::kCells && std::memcmp(row.ch, ch, kCols) == 0 &&
      std::memcmp(row.attr, attr, kCols) == 0)
    return -1;
  for (int x = 0; x < kCols; ++x) {
    if (!right(row, x, ch[x], attr[x])) return x;
  }
  return -1;
}

/* ---- One row's programme ------------------------------------------------------------------ */

constexpr int kPlaces = kCols + 1;      // cursor columns 0-79 and the wrap place
constexpr int kMaxFg = 17, kMaxBg = 9;  // the colours, and unknown
constexpr int kMaxColours = kMaxFg * kMaxBg;
constexpr int kMaxLayers = 1 + 8;  // the row as it stands, and erased in each background
constexpr uint32_t kNever = 0x3FFFFFFF;
// The programme's costs: bytes, and among ways of as many bytes the fewer cells written that
// were right already.
constexpr uint32_t kByte = 128;

// How a state was reached.
enum Step : uint8_t { kEnter, kWrite, kSkip, kEch, kEl };

struct Back {
  uint32_t step : 3, from_place : 7, from_layer : 4, from_colour : 8, n : 7;
};

// The costs and the way back of every state (place, layer, colour), laid out place by place
// with the row's own number of layers and colours, so that a row of few colours uses little.
struct Programme {
  uint32_t cost[kPlaces * kMaxLayers * kMaxColours];
  Back back[kPlaces * kMaxLayers * kMaxColours];
  // The running minimum over places at least 10 to the left, per layer and colour.
  uint32_t far[kMaxLayers * kMaxColours];
  uint8_t far_from[kMaxLayers * kMaxColours];
};
Programme g_prog;

// One step of the path found, place by place.
struct PathStep {
  uint8_t step, place, layer, colour, n, to;
};

// The terminal's state as the bytes so far leave it.
struct State {
  int x = 0, y = 0;  // x may be kWrap
  Colour colour;
};

// What the next row's first change (or the final cursor) wants.
struct Target {
  int x = 0, y = 0;         // x -1: any column of row y, the row itself
  bool has_colour = false;  // a cell to write there: its colour counts
  bool blank = false;
  Colour colour;
};

class Row {
 public:
  Row(const RowView& view, const uint8_t* ch, const uint8_t* attr, int y, bool bce,
      const int fg_len[16], const int bg_len[8])
      : view_(view), ch_(ch), attr_(attr), y_(y), bce_(bce), fg_len_(fg_len), bg_len_(bg_len) {}

  // Finds the cheapest way to make the row right from state `s`, counting the way on to
  // `next`, and writes it to `o`, updating `s`.
  void draw(State& s, const Target& next, bool truecolor, const GlyphBytes& g, Out& o);

 private:
  int colour_index(int fg, int bg) const { return fg_index_[fg + 1] * nbg_ + bg_index_[bg + 1]; }
  // The cost of a colour change of the foreground (to tf), the background (to tb) or both.
  uint32_t change(bool fg, bool bg, int tf, int tb) const {
    if (!fg && !bg) return 0;
    return (3 + (fg ? fg_len_[tf] : 0) + (bg ? bg_len_[tb] : 0) + (fg && bg)) * kByte;
  }
  size_t at(int place, int layer, int colour) const {
    return (static_cast<size_t>(place) * nlayers_ + layer) * ncolours_ + colour;
  }
  bool relax(int place, int layer, int colour, uint32_t cost, Back how) {
    size_t i = at(place, layer, colour);
    if (cost >= g_prog.cost[i]) return false;
    g_prog.cost[i] = cost;
    g_prog.back[i] = how;
    return true;
  }
  bool ok(int layer, int x) const {
    return layer == 0 ? ok_[x] : (erased_[x] && bg_[x] == layer_bg_[layer]);
  }

  RowView view_;
  const uint8_t* ch_;
  const uint8_t* attr_;
  int y_;
  bool bce_;
  const int* fg_len_;
  const int* bg_len_;

  // The row's cells.
  int fg_[kCols], bg_[kCols];
  bool ok_[kCols], blank_[kCols], erased_[kCols];
  // The colours that matter in the row: foregrounds and backgrounds, -1 unknown first if any.
  int fgs_[kMaxFg], bgs_[kMaxBg], nfg_ = 0, nbg_ = 0, ncolours_ = 0;
  int fg_index_[17], bg_index_[9];
  // Layer 0 is the row as it stands; layer l > 0 the row erased from some place on in
  // background layer_bg_[l].
  int layer_bg_[kMaxLayers], nlayers_ = 1;
  int layer_of_bg_[8];
  int last_wrong_[kMaxLayers];
};

void Row::draw(State& s, const Target& next, bool truecolor, const GlyphBytes& g, Out& o) {
  const Glyphs& t = g_glyphs;
  int first_wrong = -1;
  for (int x = 0; x < kCols; ++x) {
    fg_[x] = fg_of(attr_[x]);
    bg_[x] = bg_of(attr_[x]);
    blank_[x] = t.blank[ch_[x]];
    erased_[x] = t.erased[ch_[x]];
    ok_[x] = right(view_, x, ch_[x], attr_[x]);
    if (!ok_[x] && first_wrong < 0) first_wrong = x;
  }
  if (first_wrong < 0) return;

  // The colours.
  for (int& i : fg_index_) i = -1;
  for (int& i : bg_index_) i = -1;
  auto add_fg = [&](int f) {
    if (fg_index_[f + 1] < 0) fg_index_[f + 1] = nfg_, fgs_[nfg_++] = f;
  };
  auto add_bg = [&](int b) {
    if (bg_index_[b + 1] < 0) bg_index_[b + 1] = nbg_, bgs_[nbg_++] = b;
  };
  add_fg(s.colour.fg);
  add_bg(s.colour.bg);
  for (int x = 0; x < kCols; ++x) {
    if (!blank_[x]) add_fg(fg_[x]);
    add_bg(bg_[x]);
  }
  if (next.has_colour && !next.blank) add_fg(next.colour.fg);
  // The colour unknown: blanks need some foreground too (the one the way on was counted with).
  if (s.colour.fg < 0) add_fg(7);
  ncolours_ = nfg_ * nbg_;

  // The layers: erasing helps where a wanted blank is not shown yet.
  for (int& l : layer_of_bg_) l = -1;
  nlayers_ = 1;
  layer_bg_[0] = -1;
  if (bce_) {
    for (int x = 0; x < kCols; ++x) {
      if (!ok_[x] && erased_[x] && layer_of_bg_[bg_[x]] < 0) {
        layer_of_bg_[bg_[x]] = nlayers_;
        layer_bg_[nlayers_++] = bg_[x];
      }
    }
  }
  for (int l = 0; l < nlayers_; ++l) {
    last_wrong_[l] = -1;
    for (int x = kCols - 1; x >= 0; --x) {
      if (!ok(l, x)) {
        last_wrong_[l] = x;
        break;
      }
    }
  }

  // For erasing characters (layer 0 only): for each background, the last wrong cell in the
  // run of wanted erased blanks from each place (-1 when none); and the first wrong cell from
  // each place.
  static int run_wrong[8][kPlaces], next_wrong[kPlaces];
  next_wrong[kCols] = kCols;
  for (int x = kCols - 1; x >= 0; --x) next_wrong[x] = ok_[x] ? next_wrong[x + 1] : x;
  if (bce_) {
    for (int bi = 0; bi < nbg_; ++bi) {
      int b = bgs_[bi];
      if (b < 0) continue;
      run_wrong[b][kCols] = -1;
      for (int x = kCols - 1; x >= 0; --x) {
        if (erased_[x] && bg_[x] == b) {
          run_wrong[b][x] = run_wrong[b][x + 1] >= 0 ? run_wrong[b][x + 1] : ok_[x] ? -1 : x;
        } else {
          run_wrong[b][x] = -1;
        }
      }
    }
  }

  // The way on from each place and colour to the next target.
  uint32_t on_place[kPlaces], on_colour[kMaxColours];
  for (int p = 0; p < kPlaces; ++p) {
    on_place[p] = next.x >= 0 ? move(p, y_, next.x, next.y).cost * kByte : p == kWrap ? kByte : 0;
  }
  for (int c = 0; c < ncolours_; ++c) {
    on_colour[c] = 0;
    if (!next.has_colour) continue;
    int f = fgs_[c / nbg_], b = bgs_[c % nbg_];
    bool fg = next.blank ? f < 0 : f != next.colour.fg;
    on_colour[c] =
        change(fg, b != next.colour.bg, next.blank && f < 0 ? 7 : next.colour.fg, next.colour.bg);
  }

  // The programme.
  size_t states = static_cast<size_t>(kPlaces) * nlayers_ * ncolours_;
  for (size_t i = 0; i < states; ++i) g_prog.cost[i] = kNever;
  int entry_colour = colour_index(s.colour.fg, s.colour.bg);
  int run_start[kMaxLayers] = {};
  for (int i = 0; i < nlayers_ * ncolours_; ++i) g_prog.far[i] = kNever;

  // The best way out: a state whose cells from its place on are right, or erasing the rest
  // with ECH and leaving the cursor where it is.
  uint32_t best_out = kNever;
  int out_place = 0, out_layer = 0, out_colour = 0, out_ech = 0;

  int fg_min_at[kMaxFg], bg_min_at[kMaxBg];
  uint32_t fg_min[kMaxFg], bg_min[kMaxBg];
  for (int i = 0; i <= kCols; ++i) {
    // Entering the row here: the cells to the left are right.
    if (i <= first_wrong) {
      relax(i, 0, entry_colour, static_cast<uint32_t>(move(s.x, s.y, i, y_).cost) * kByte,
            Back{kEnter, 0, 0, 0, 0});
    }
    // Moving right over cells that are right.
    for (int l = 0; l < nlayers_; ++l) {
      uint32_t* far = &g_prog.far[l * ncolours_];
      uint8_t* far_from = &g_prog.far_from[l * ncolours_];
      if (i > 0 && !ok(l, i - 1)) {
        run_start[l] = i;
        for (int c = 0; c < ncolours_; ++c) far[c] = kNever;
      }
      int from = run_start[l];
      if (i - 10 >= from) {
        for (int c = 0; c < ncolours_; ++c) {
          uint32_t v = g_prog.cost[at(i - 10, l, c)];
          if (v < far[c]) far[c] = v, far_from[c] = static_cast<uint8_t>(i - 10);
        }
      }
      if (i == from) continue;
      for (int c = 0; c < ncolours_; ++c) {
        uint32_t best = kNever;
        int best_j = 0;
        for (int j = i - 1; j >= from && j >= i - 9; --j) {
          uint32_t v = g_prog.cost[at(j, l, c)] + (j == i - 1 ? 3 : 4) * kByte;
          if (v < best) best = v, best_j = j;
        }
        if (far[c] + 5 * kByte < best) best = far[c] + 5 * kByte, best_j = far_from[c];
        if (best < kNever)
          relax(i, l, c, best, Back{kSkip, static_cast<uint32_t>(best_j), 0, 0, 0});
      }
    }
    // Erasing the rest of the row: from layer 0 into the layer of the current background.
    if (i < kCols && nlayers_ > 1) {
      for (int c = 0; c < ncolours_; ++c) {
        int b = bgs_[c % nbg_];
        uint32_t v = g_prog.cost[at(i, 0, c)];
        if (b < 0 || layer_of_bg_[b] < 0 || v >= kNever) continue;
        relax(i, layer_of_bg_[b], c, v + 3 * kByte,
              Back{kEl, static_cast<uint32_t>(i), 0, static_cast<uint32_t>(c), 0});
      }
    }
    // Ways out from here.
    for (int l = 0; l < nlayers_; ++l) {
      if (i <= last_wrong_[l]) continue;
      for (int c = 0; c < ncolours_; ++c) {
        uint32_t v = g_prog.cost[at(i, l, c)];
        if (v >= kNever) continue;
        v += on_place[i] + on_colour[c];
        if (v < best_out) best_out = v, out_place = i, out_layer = l, out_colour = c, out_ech = 0;
      }
    }
    if (i == kCols) break;
    // Erasing characters from here (layer 0): the run of wanted blanks in the current
    // background up to its last wrong cell; then on to the next wrong cell.
    if (bce_) {
      for (int c = 0; c < ncolours_; ++c) {
        int b = bgs_[c % nbg_];
        uint32_t v = g_prog.cost[at(i, 0, c)];
        if (b < 0 || v >= kNever || run_wrong[b][i] < 0) continue;
        int last = run_wrong[b][i], n = last - i + 1;
        uint32_t erase = v + seq1(n) * kByte;
        int k = next_wrong[last + 1];
        if (k == kCols) {
          uint32_t w = erase + on_place[i] + on_colour[c];
          if (w < best_out) best_out = w, out_place = i, out_layer = 0, out_colour = c, out_ech = n;
          continue;
        }
        Back how{kEch, static_cast<uint32_t>(i), 0, static_cast<uint32_t>(c),
                 static_cast<uint32_t>(n)};
        relax(k, 0, c, erase + along(i, k).cost * kByte, how);
        if (last + 1 < k) relax(last + 1, 0, c, erase + along(i, last + 1).cost * kByte, how);
      }
    }
    // Writing the cell under the cursor, after a colour change where it needs one.
    uint32_t gl = t.len[ch_[i]] * kByte;
    int want_bg = bg_index_[bg_[i] + 1];
    for (int l = 0; l < nlayers_; ++l) {
      uint32_t all_min = kNever;
      int all_at = 0;
      for (int f = 0; f < nfg_; ++f) fg_min[f] = kNever;
      for (int b = 0; b < nbg_; ++b) bg_min[b] = kNever;
      for (int c = 0; c < ncolours_; ++c) {
        uint32_t v = g_prog.cost[at(i, l, c)];
        if (v >= kNever) continue;
        int f = c / nbg_, b = c % nbg_;
        if (v < fg_min[f]) fg_min[f] = v, fg_min_at[f] = c;
        if (v < bg_min[b]) bg_min[b] = v, bg_min_at[b] = c;
        if (v < all_min) all_min = v, all_at = c;
      }
      if (all_min >= kNever) continue;
      auto write = [&](int f) {
        int to = f * nbg_ + want_bg;
        uint32_t best = g_prog.cost[at(i, l, to)];
        int from = to;
        int tf = fgs_[f], tb = bg_[i];
        if (fg_min[f] < kNever && fg_min[f] + change(false, true, tf, tb) < best)
          best = fg_min[f] + change(false, true, tf, tb), from = fg_min_at[f];
        if (bg_min[want_bg] < kNever && bg_min[want_bg] + change(true, false, tf, tb) < best)
          best = bg_min[want_bg] + change(true, false, tf, tb), from = bg_min_at[want_bg];
        if (all_min + change(true, true, tf, tb) < best)
          best = all_min + change(true, true, tf, tb), from = all_at;
        relax(i + 1, l, to, best + gl + ok(l, i),
              Back{kWrite, static_cast<uint32_t>(i), static_cast<uint32_t>(l),
                   static_cast<uint32_t>(from), 0});
      };
      if (blank_[i]) {
        for (int f = 0; f < nfg_; ++f) {
          if (fgs_[f] >= 0) write(f);
        }
      } else {
        write(fg_index_[fg_[i] + 1]);
      }
    }
  }

  // The way back, then the bytes.
  static PathStep path[kPlaces * 3 + 2];
  int n = 0;
  if (out_ech > 0) {
    path[n++] = PathStep{kEch,
                         static_cast<uint8_t>(out_place),
                         0,
                         static_cast<uint8_t>(out_colour),
                         static_cast<uint8_t>(out_ech),
                         static_cast<uint8_t>(out_place)};
  }
  int place = out_place, layer = out_layer, colour = out_colour;
  for (;;) {
    const Back& b = g_prog.back[at(place, layer, colour)];
    PathStep st{static_cast<uint8_t>(b.step), static_cast<uint8_t>(place),
                static_cast<uint8_t>(layer),  static_cast<uint8_t>(colour),
                static_cast<uint8_t>(b.n),    static_cast<uint8_t>(place)};
    if (b.step == kEnter) {
      path[n++] = st;
      break;
    }
    switch (b.step) {
      case kWrite:
        st.place = static_cast<uint8_t>(b.from_place);
        path[n++] = st;
        place = b.from_place, layer = b.from_layer, colour = b.from_colour;
        break;
      case kSkip:
        st.place = static_cast<uint8_t>(b.from_place);
        path[n++] = st;
        place = b.from_place;
        break;
      case kEch:
        st.place = static_cast<uint8_t>(b.from_place);
        path[n++] = st;
        place = b.from_place, layer = 0;
        break;
      case kEl:
        path[n++] = st;
        layer = 0;
        break;
    }
  }
  while (n > 0) {
    const PathStep& st = path[--n];
    switch (st.step) {
      case kEnter:
        o.move(s.x, s.y, st.to, y_);
        s.x = st.to, s.y = y_;
        break;
      case kWrite: {
        Colour to{fgs_[st.colour / nbg_], bgs_[st.colour % nbg_]};
        o.colour(s.colour, to, truecolor);
        s.colour = to;
        o.glyph(ch_[st.place], g);
        s.x = st.place + 1;
        break;
      }
      case kSkip:
        o.along(st.place, st.to);
        s.x = st.to;
        break;
      case kEch:
        o.seq(st.n, 'X');
        o.along(st.place, st.to);
        s.x = st.to;
        break;
      case kEl:
        o.str("\x1b[K");
        break;
    }
  }
}

/* ---- The frame ---------------------------------------------------------------------------- */

// One way of drawing the frame: what comes before the rows, and what the rows then hold.
struct Frame {
  RowView rows[kRows];
  State start;
  char* begin;
  char* end;  // after the bytes so far
};

// The most common background among the cells of `next` from row `from` on that an erase
// gives.
int erased_background(const Screen& next, int from, int to) {
  int count[8] = {};
  for (int y = from; y < to; ++y) {
    for (int x = 0; x < kCols; ++x) {
      if (g_glyphs.erased[next.ch[y][x]]) ++count[bg_of(next.attr[y][x])];
    }
  }
  int best = 0;
  for (int b = 1; b < 8; ++b) {
    if (count[b] > count[best]) best = b;
  }
  return best;
}

// The rows from the frame's start, top to bottom, then the cursor to its place.
void draw_rows(Frame& f, const Screen& next, const RenderMode& mode, const int fg_len[16],
               const int bg_len[8]) {
  int wrong[kRows];
  for (int y = 0; y < kRows; ++y) wrong[y] = first_wrong(f.rows[y], next.ch[y], next.attr[y]);
  Out o{f.end};
  State s = f.start;
  for (int y = 0; y < kRows; ++y) {
    if (wrong[y] < 0) continue;
    Target t;
    t.x = next.x, t.y = next.y;
    for (int z = y + 1; z < kRows; ++z) {
      if (wrong[z] < 0) continue;
      uint8_t c = next.ch[z][wrong[z]], a = next.attr[z][wrong[z]];
      t = Target{wrong[z], z, true, g_glyphs.blank[c], Colour{fg_of(a), bg_of(a)}};
      break;
    }
    Row row(f.rows[y], next.ch[y], next.attr[y], y, mode.bce, fg_len, bg_len);
    row.draw(s, t, mode.truecolor, *mode.glyphs, o);
  }
  o.move(s.x, s.y, next.x, next.y);
  s.x = next.x, s.y = next.y;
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

}  // namespace

uint32_t vga_rgb(int c) {
  return kVga[c & 0x0F];
}

size_t render(Shown& shown, const Screen& next, RenderMode mode, char* out, size_t cap) {
  if (cap < kRenderCap) return 0;
  prepare_glyphs(*mode.glyphs);
  g_lf_keeps_column = mode.lf_keeps_column;
  Screen& s = shown.screen;
  int fg_len[16], bg_len[8];
  for (int c = 0; c < 16; ++c) {
    char buf[40];
    Out o{buf};
    o.colour(Colour{c < 8 ? 8 : 0, 0}, Colour{c, 0}, mode.truecolor);
    fg_len[c] = static_cast<int>(o.p - buf) - 3;
    if (c < 8) {
      o.p = buf;
      o.colour(Colour{0, c == 0 ? 1 : 0}, Colour{0, c}, mode.truecolor);
      bg_len[c] = static_cast<int>(o.p - buf) - 3;
    }
  }

  Out o{out};
  if (!shown.valid || s.cursor_visible != next.cursor_visible) {
    if (!next.cursor_visible) o.str("\x1b[?25l");
  }
  State now;  // where the terminal stands, when it is known
  if (shown.valid) {
    now = State{s.x, s.y, Colour{}};
    if (shown.attr >= 0) {
      uint8_t a = static_cast<uint8_t>(shown.attr);
      now.colour = Colour{shown.attr & Shown::kFgUnknown ? -1 : fg_of(a), bg_of(a)};
    }
  }

  // The frame as it stands, or after clearing a screen whose contents are unknown.
  Frame best;
  best.begin = o.p;
  Out b{o.p};
  if (!shown.valid) {
    b.str("\x1b[0m\x1b[H\x1b[2J");
    for (RowView& r : best.rows) r.kind = RowView::kDefault;
    best.start = State{0, 0, Colour{}};
  } else {
    for (int y = 0; y < kRows; ++y) best.rows[y] = RowView{RowView::kCells, s.ch[y], s.attr[y], 0};
    best.start = now;
  }
  best.end = b.p;
  draw_rows(best, next, mode, fg_len, bg_len);

  // Another way, written aside and kept when shorter.
  auto consider = [&](Frame& other) {
    draw_rows(other, next, mode, fg_len, bg_len);
    if (other.end - other.begin >= best.end - best.begin) return;
    size_t n = static_cast<size_t>(other.end - other.begin);
    std::memcpy(best.begin, other.begin, n);
    best.end = best.begin + n;
    best.start = other.start;
  };

  if (mode.bce) {
    // Erased from the first changed row down (ED) in the background most wanted there: from
    // its start, or after the row is drawn, from where its wanted blanks run to its end.
    int top = -1, rows = 0;
    for (int y = 0; y < kRows; ++y) {
      if (first_wrong(best.rows[y], next.ch[y], next.attr[y]) < 0) continue;
      if (top < 0) top = y;
      ++rows;
    }
    int bg = top < 0 ? 0 : erased_background(next, top, kRows);
    if (top >= 0 && (!shown.valid || rows >= 2)) {
      Frame e;
      e.begin = g_other;
      Out w{g_other};
      State st = now;
      if (!shown.valid) w.str("\x1b[0m");
      // The foreground kept, or that of the first glyph to come in this background (none
      // needed before a glyph).
      Colour c{st.colour.fg, bg};
      if (c.fg < 0) {
        for (int i = top * kCols; i < kRows * kCols; ++i) {
          uint8_t ch = next.ch[i / kCols][i % kCols], a = next.attr[i / kCols][i % kCols];
          if (!g_glyphs.blank[ch] && bg_of(a) == bg) {
            c.fg = fg_of(a);
            break;
          }
        }
      }
      w.colour(st.colour, c, mode.truecolor);
      if (!shown.valid) {
        w.str("\x1b[H\x1b[2J");
      } else {
        w.move(st.x, st.y, 0, top);
        w.str("\x1b[J");
      }
      for (int y = 0; y < kRows; ++y) {
        e.rows[y] =
            y < top && shown.valid ? best.rows[y] : RowView{RowView::kErased, nullptr, nullptr, bg};
      }
      e.start = State{0, shown.valid ? top : 0, c};
      e.end = w.p;
      consider(e);
    }
    // The first changed row drawn, then erased from the end of what it shows.
    int from = kCols;
    while (top >= 0 && from > 0 && g_glyphs.erased[next.ch[top][from - 1]] &&
           bg_of(next.attr[top][from - 1]) == bg)
      --from;
    if (top >= 0 && shown.valid && rows >= 2 && (from < kCols || top + 1 < kRows)) {
      Frame e;
      e.begin = g_other;
      Out w{g_other};
      State st = now;
      Target t;
      t.x = from < kCols ? from : 0, t.y = from < kCols ? top : top + 1;
      t.has_colour = true, t.blank = true, t.colour = Colour{-1, bg};
      Row row(best.rows[top], next.ch[top], next.attr[top], top, mode.bce, fg_len, bg_len);
      row.draw(st, t, mode.truecolor, *mode.glyphs, w);
      w.move(st.x, st.y, t.x, t.y);
      st.x = t.x, st.y = t.y;
      Colour c{st.colour.fg, bg};
      w.colour(st.colour, c, mode.truecolor);
      st.colour = c;
      w.str("\x1b[J");
      for (int y = 0; y < kRows; ++y) {
        e.rows[y] = y < top    ? best.rows[y]
                    : y == top ? RowView{RowView::kCells, next.ch[y], next.attr[y], 0}
                               : RowView{RowView::kErased, nullptr, nullptr, bg};
      }
      e.start = st;
      e.end = w.p;
      consider(e);
    }
  }

  if (shown.valid) {
    // The terminal's own scroll: line feeds on the bottom row move every row up and bring in a
    // blank row, in the current background with BCE, in the default colours without.
    int same = rows_matching_up(s, next, 0), best_k = 0, best_rows = same;
    if (same < kRows - 2) {
      for (int k = 1; k < kRows; ++k) {
        int m = rows_matching_up(s, next, k);
        if (m > best_rows) best_rows = m, best_k = k;
      }
    }
    if (best_k > 0 && best_rows >= same + 2) {
      int k = best_k, bg = erased_background(next, kRows - k, kRows);
      // Drawn after the scroll, or with the bottom row drawn first as it will stand once moved
      // up (a line written on the bottom row, then a new line: the parting line's way).
      for (bool bottom_first : {false, true}) {
        Frame u;
        u.begin = g_other;
        Out w{g_other};
        State st = now;
        int drawn = kRows - 1 - k;  // the row of `next` drawn on the bottom row first
        RowView bottom{RowView::kCells, s.ch[kRows - 1], s.attr[kRows - 1], 0};
        if (bottom_first && first_wrong(bottom, next.ch[drawn], next.attr[drawn]) >= 0) {
          Target t;
          t.x = -1, t.y = kRows - 1;
          t.has_colour = mode.bce, t.blank = true, t.colour = Colour{-1, bg};
          Row row(bottom, next.ch[drawn], next.attr[drawn], kRows - 1, mode.bce, fg_len, bg_len);
          row.draw(st, t, mode.truecolor, *mode.glyphs, w);
        } else if (bottom_first) {
          continue;
        }
        if (st.x == kWrap) {
          w.str("\r");
          st.x = 0;
        }
        w.upright(st.y, kRows - 1);
        st.y = kRows - 1;
        if (mode.bce) {
          Colour c{st.colour.fg < 0 ? 7 : st.colour.fg, bg};
          w.colour(st.colour, c, mode.truecolor);
          st.colour = c;
        }
        w.repeat('\n', k);
        if (!mode.lf_keeps_column) {
          w.str("\r");  // the column after a line feed is the terminal's guess: make it sure
          st.x = 0;
        }
        for (int y = 0; y < kRows; ++y) {
          if (bottom_first && y == drawn) {
            u.rows[y] = RowView{RowView::kCells, next.ch[y], next.attr[y], 0};
          } else if (y + k < kRows) {
            u.rows[y] = RowView{RowView::kCells, s.ch[y + k], s.attr[y + k], 0};
          } else if (mode.bce) {
            u.rows[y] = RowView{RowView::kErased, nullptr, nullptr, bg};
          } else {
            u.rows[y] = RowView{RowView::kDefault};
          }
        }
        u.start = st;
        u.end = w.p;
        consider(u);
      }
    }
  }

  o.p = best.end;
  Colour c = best.start.colour;
  shown.attr = c.bg < 0 ? -1 : c.fg < 0 ? c.bg << 4 | Shown::kFgUnknown : c.bg << 4 | c.fg;
  std::memcpy(s.ch, next.ch, sizeof s.ch);
  std::memcpy(s.attr, next.attr, sizeof s.attr);
  if (next.cursor_visible && (!shown.valid || !s.cursor_visible)) o.str("\x1b[?25h");
  s.x = next.x;
  s.y = next.y;
  s.cursor_visible = next.cursor_visible;
  shown.valid = true;
  return static_cast<size_t>(o.p - out);
}

}  // namespace zok::con
