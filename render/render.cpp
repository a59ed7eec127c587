// The renderer: for each frame, the fewest bytes it can find that bring the terminal from what
// it shows to the screen to show. What each sequence costs is render/render_cost.h.
//
// What counts is what the terminal shows. A cell is right when its glyph and its background are
// right and, for a glyph that draws foreground pixels, its foreground; the blanks (codes 0, 32
// and 255) draw none, so their foreground never needs sending. Two codes whose glyphs go out
// as the same bytes are the same glyph.
//
// Each row that needs changing is drawn by a dynamic programme over its cells, left to right,
// in five phases: its cells classified (which are right, which colours and erases matter), the
// runs an erase could give, the programme's steps place by place, the way back from the best
// way out, and the bytes of that way. The programme's state is the cursor's column and the
// colour the terminal writes in; from a state the next step writes the cell under the cursor
// (after a colour change if it needs one), moves right over cells that are right already (CUF
// or CHA), erases characters from the cursor (ECH) or the rest of the row (EL). Erasing is
// only used where the terminal may erase (Erases) and the erased cells are the blanks wanted
// there. A row is entered by the cheapest move from where the cursor stands (CUP, CR, LF, BS,
// CUU, CUD, CUF, CUB, CHA, VPA and pairs of them) and left in the state that is cheapest once
// the move and the colour change to the next row's first change are counted. Rows go top to
// bottom.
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

namespace zok::render {

using con::kCols;
using con::kRows;
using con::Screen;
using text::GlyphBytes;
using text::pc_to_ascii;

namespace {

using cost::Along;
using cost::bytes;
using cost::Colour;
using cost::kWrap;
using cost::Upright;
using cost::Way;

// How colours are written: in a terminal the sixteen ANSI colours (bright foregrounds as
// 90-97, bright backgrounds as 100-107), the same with each bright colour as the 256-colour
// cube's nearest colour before its 90-97 or 100-107 (for a terminal that passes over those), or
// 24-bit; for a door's caller as ANSI.SYS reads them.
enum class Palette : uint8_t { kAnsi16, kBrightBy256, kRgb, kAnsiSys };

constexpr uint32_t kVga[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                               0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                               0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

/* ---- Writing ------------------------------------------------------------------------------ */

// Appends to a buffer known to be large enough; cursor moves go the way `moves` finds
// cheapest.
struct Out {
  char* p;
  const cost::Moves* moves;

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
    str(cost::kCsi);
    if (n != 1) num(static_cast<unsigned>(n));
    *p++ = final;
  }
  void repeat(const char* s, int n) {
    while (n-- > 0) str(s);
  }
  void along(int from, int to) {
    switch (moves->along(from, to).how) {
      case Along::kNone:
        break;
      case Along::kCha:
        seq(to + 1, 'G');
        break;
      case Along::kReturn:
        str(cost::kCr);
        break;
      case Along::kReturnCuf:
        str(cost::kCr);
        seq(to, 'C');
        break;
      case Along::kCuf:
        seq(to - from, 'C');
        break;
      case Along::kCub:
        seq(from - to, 'D');
        break;
      case Along::kBackspaces:
        repeat(cost::kBs, from - to);
        break;
    }
  }
  void upright(int from, int to) {
    switch (moves->upright(from, to).how) {
      case Upright::kNone:
        break;
      case Upright::kVpa:
        seq(to + 1, 'd');
        break;
      case Upright::kLineFeeds:
        repeat(cost::kLf, to - from);
        break;
      case Upright::kCud:
        seq(to - from, 'B');
        break;
      case Upright::kCuu:
        seq(from - to, 'A');
        break;
      case Upright::kReverseIndex:
        str(cost::kRi);
        break;
    }
  }
  void cup(int x, int y) {
    str(cost::kCsi);
    if (x != 0 || y != 0) num(static_cast<unsigned>(y + 1));
    if (x != 0) {
      *p++ = ';';
      num(static_cast<unsigned>(x + 1));
    }
    *p++ = 'H';
  }
  void move(int fx, int fy, int tx, int ty) {
    switch (moves->move(fx, fy, tx, ty).way) {
      case Way::kAlong:
        along(fx, tx);
        break;
      case Way::kCup:
        cup(tx, ty);
        break;
      case Way::kCrFirst:
        str(cost::kCr);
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
  // Colour change from `from` to `to`: only the halves that change, as cost::Sgr prices it; for
  // ANSI.SYS, cost::ansi_sys_change.
  void colour(Colour from, Colour to, Palette palette) {
    if (palette == Palette::kAnsiSys) return ansi_sys_colour(cost::ansi_sys_change(from, to), to);
    bool truecolor = palette == Palette::kRgb;
    bool fg_changes = from.fg != to.fg, bg_changes = from.bg != to.bg;
    if (!fg_changes && !bg_changes) return;
    str(cost::kCsi);
    if (fg_changes) {
      if (truecolor) {
        str("38;2;");
        rgb(kVga[to.fg]);
      } else {
        int a = ansi_colour(to.fg);
        if (a >= 8 && palette == Palette::kBrightBy256) {
          str("38;5;");
          num(static_cast<unsigned>(bright_cube(a)));
          *p++ = ';';
          num(static_cast<unsigned>(90 + a - 8));
        } else {
          num(static_cast<unsigned>(a < 8 ? 30 + a : 90 + a - 8));
        }
      }
      if (bg_changes) *p++ = ';';
    }
    if (bg_changes) {
      if (truecolor) {
        str("48;2;");
        rgb(kVga[to.bg]);
      } else {
        int a = ansi_colour(to.bg);  // bright only for a full block's blank
        if (a >= 8 && palette == Palette::kBrightBy256) {
          str("48;5;");
          num(static_cast<unsigned>(bright_cube(a)));
          *p++ = ';';
          num(static_cast<unsigned>(100 + a - 8));
        } else {
          num(static_cast<unsigned>(a < 8 ? 40 + a : 100 + a - 8));
        }
      }
    }
    *p++ = 'm';
  }
  void ansi_sys_colour(cost::AnsiSysChange k, Colour to) {
    if (k.params() == 0) return;
    str(cost::kCsi);
    bool first = true;
    auto param = [&](int n) {
      if (!first) *p++ = ';';
      first = false;
      num(static_cast<unsigned>(n));
    };
    if (k.reset) param(0);
    if (k.bold) param(1);
    if (k.fg) param(30 + (ansi_colour(to.fg) & 7));
    if (k.bg) param(40 + ansi_colour(to.bg));
    *p++ = 'm';
  }
  void glyph(uint8_t code, const GlyphBytes& g) {
    for (int k = 0; k < g.len[code] && k < 4; ++k) *p++ = g.bytes[code][k];
  }
};

// The price of every colour, measured from what the writer makes of it: the SGR that changes
// that half alone, less its frame ("CSI" and "m").
cost::Sgr measure_sgr(Palette palette) {
  constexpr int kFrame = cost::length(cost::kCsi) + 1;
  cost::Sgr sgr;
  for (int c = 0; c < 16; ++c) {
    char buf[40];
    Out o{buf, nullptr};
    o.colour(Colour{c < 8 ? 8 : 0, 0}, Colour{c, 0}, palette);
    sgr.fg[c] = static_cast<int>(o.p - buf) - kFrame;
    o.p = buf;
    o.colour(Colour{0, c == 0 ? 1 : 0}, Colour{0, c}, palette);
    sgr.bg[c] = static_cast<int>(o.p - buf) - kFrame;
  }
  return sgr;
}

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

// The one glyph that fills its whole cell with the foreground colour: the full block.
constexpr uint8_t kFullBlock = 0xDB;

// What the character set makes of each code, worked out again only when it changes.
struct Glyphs {
  GlyphBytes seen;  // the table these were worked out from
  bool ready = false;
  uint8_t same[256];  // the smallest code that goes out as the same bytes
  uint8_t len[256];   // bytes of the glyph
  bool blank[256];    // draws no foreground pixels
  bool erased[256];   // goes out as the blank an erase leaves (a space)
  // Fills its cell with the foreground, and the set lacks its glyph: shown as a blank in the
  // foreground colour as background instead (the full block in the look-alikes).
  bool solid[256];
};
Glyphs g_glyphs;

const Glyphs& prepare_glyphs(const GlyphBytes& g) {
  Glyphs& t = g_glyphs;
  if (t.ready && std::memcmp(&t.seen, &g, sizeof g) == 0) return t;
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
    t.solid[c] = c == kFullBlock && len == 1 && g.bytes[c][0] == pc_to_ascii(kFullBlock);
  }
  t.ready = true;
  return t;
}

// Everything a frame's drawing reads besides the screens: the mode's costs and its glyphs.
struct Context {
  cost::Model model;
  const Glyphs& glyphs;
  const GlyphBytes& bytes;  // the character set's own table, for the writer
  Palette palette;
  bool ansi_sys;  // a client that reads what ANSI.SYS reads
};

// What the terminal holds in a row before the frame's changes: cells of a screen, the blanks an
// erase left in background `bg`, or blanks in the terminal's default colours.
struct RowView {
  enum Kind : uint8_t { kCells, kErased, kDefault } kind = kCells;
  const uint8_t* ch = nullptr;
  const uint8_t* attr = nullptr;
  int bg = 0;
};

// The halves of an attribute as the renderer holds it (see shown_as): a background of 0-15.
int fg_of(uint8_t a) {
  return a & 0x0F;
}
int bg_of(uint8_t a) {
  return a >> 4;
}

// Whether the terminal shows cell x of `row` as the wanted code and attribute.
bool right(const Glyphs& t, const RowView& row, int x, uint8_t c, uint8_t a) {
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
int first_wrong(const Glyphs& t, const RowView& row, const uint8_t* ch, const uint8_t* attr) {
  if (row.kind == RowView::kCells && std::memcmp(row.ch, ch, kCols) == 0 &&
      std::memcmp(row.attr, attr, kCols) == 0)
    return -1;
  for (int x = 0; x < kCols; ++x) {
    if (!right(t, row, x, ch[x], attr[x])) return x;
  }
  return -1;
}

/* ---- One row's programme ------------------------------------------------------------------ */

constexpr int kPlaces = kCols + 1;       // cursor columns 0-79 and the wrap place
constexpr int kMaxFg = 17, kMaxBg = 17;  // the colours, and unknown
constexpr int kMaxColours = kMaxFg * kMaxBg;
constexpr int kMaxLayers = 1 + 16;       // the row as it stands, and erased in each background
constexpr uint32_t kNever = 0x3FFFFFFF;  // the cost of a state not reached

// How a state was reached.
enum Step : uint8_t { kEnter, kWrite, kSkip, kEch, kEl };

struct Back {
  uint32_t step : 3, from_place : 7, from_layer : 5, from_colour : 9, n : 7;
};
static_assert(kPlaces <= 1 << 7 && kMaxLayers <= 1 << 5 && kMaxColours <= 1 << 9 && kCols < 1 << 7,
              "a state's way back fits");

// The way back of a state: how it was reached, from which place, layer and colour, and the
// cells an erase took (each fits its field: see the assertion above).
Back way_back(Step step, int place, int layer, int colour, int n) {
  return Back{step & 7u, static_cast<uint32_t>(place) & 0x7Fu, static_cast<uint32_t>(layer) & 0x1Fu,
              static_cast<uint32_t>(colour) & 0x1FFu, static_cast<uint32_t>(n) & 0x7Fu};
}

// The costs and the way back of every state (place, layer, colour), laid out place by place
// with the row's own number of layers and colours, so that a row of few colours uses little.
struct Programme {
  uint32_t cost[kPlaces * kMaxLayers * kMaxColours];
  Back back[kPlaces * kMaxLayers * kMaxColours];
  // The running minimum over the places of far skips (cost::kFarSkip or more to the left), per
  // layer and colour.
  uint32_t far[kMaxLayers * kMaxColours];
  uint8_t far_from[kMaxLayers * kMaxColours];
};
Programme g_prog;

// One step of the path found, place by place.
struct PathStep {
  uint8_t step, place, layer;
  uint16_t colour;
  uint8_t n, to;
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

// The best way out of the row found so far: the state it leaves from, and the characters
// erased there by ECH before leaving (0 when none).
struct Exit {
  uint32_t cost = kNever;
  int place = 0, layer = 0, colour = 0, ech = 0;
};

// For one place and layer, the cheapest state of each foreground, of each background and of
// all: the states a write can come from after a change of the background, of the foreground,
// or of both.
struct Cheapest {
  uint32_t fg[kMaxFg], bg[kMaxBg], all = kNever;
  int fg_at[kMaxFg], bg_at[kMaxBg], all_at = 0;
};

class Row {
 public:
  Row(const RowView& view, const uint8_t* ch, const uint8_t* attr, int y, const Context& cx)
      : view_(view), ch_(ch), attr_(attr), y_(y), cx_(cx), m_(cx.model), t_(cx.glyphs) {}

  // Finds the cheapest way to make the row right from state `s`, counting the way on to
  // `next`, and writes it to `o`, updating `s`.
  void draw(State& s, const Target& next, Out& o);

 private:
  // Phase 1: the cells, the colours and the layers.
  bool classify();
  void gather_colours(const State& s, const Target& next);
  void gather_layers();
  // Phase 2: the runs an erase of characters could give, and the price of the way on.
  void find_erase_runs();
  void price_ways_on(const Target& next);
  // Phase 3: the transitions, place by place: every step the programme may take from a state.
  void solve(const State& s);
  void skip(int i);
  void erase_row_end(int i);
  void leave(int i);
  void erase_chars(int i);
  void write(int i);
  Cheapest cheapest(int i, int l) const;
  void write_in(int i, int l, int f, const Cheapest& from, uint32_t glyph);
  // Phases 4 and 5: the way back, then its bytes.
  int trace_back(PathStep* path) const;
  void emit(const PathStep* path, int n, State& s, Out& o) const;

  Colour colour_of(int c) const { return colours_[c]; }
  int colour_index(int fg, int bg) const { return fg_index_[fg + 1] * nbg_ + bg_index_[bg + 1]; }
  // The programme's cost of changing from colour index `c` to `to`.
  uint32_t change(int c, Colour to) const { return bytes(m_.sgr.change(colour_of(c), to)); }
  size_t at(int place, int layer, int colour) const {
    return (static_cast<size_t>(place) * nlayers_ + layer) * ncolours_ + colour;
  }
  uint32_t cost_at(int place, int layer, int colour) const {
    return g_prog.cost[at(place, layer, colour)];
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

  // ANSI.SYS scrolls the screen after a glyph in the bottom-right cell: none is written there.
  bool no_corner() const { return cx_.ansi_sys && y_ == kRows - 1; }

  RowView view_;
  const uint8_t* ch_;
  const uint8_t* attr_;
  int y_;
  const Context& cx_;
  const cost::Model& m_;
  const Glyphs& t_;

  // The row's cells.
  int fg_[kCols], bg_[kCols];
  bool ok_[kCols], blank_[kCols], erased_[kCols];
  int first_wrong_ = -1;
  // The colours that matter in the row: foregrounds and backgrounds, -1 unknown first if any.
  int fgs_[kMaxFg], bgs_[kMaxBg], nfg_ = 0, nbg_ = 0, ncolours_ = 0;
  int fg_index_[17], bg_index_[17];
  Colour colours_[kMaxColours];  // each colour index's foreground and background
  // Layer 0 is the row as it stands; layer l > 0 the row erased from some place on in
  // background layer_bg_[l].
  int layer_bg_[kMaxLayers], nlayers_ = 1;
  int layer_of_bg_[16];
  int last_wrong_[kMaxLayers];
  // For erasing characters (layer 0 only): for each background, the last wrong cell in the
  // run of wanted erased blanks from each place (-1 when none); and the first wrong cell from
  // each place.
  int run_wrong_[16][kPlaces], next_wrong_[kPlaces];
  // The price of the way on to the next target from each place and from each colour.
  uint32_t on_place_[kPlaces], on_colour_[kMaxColours];
  // Where the run of right cells of each layer that the cursor may skip over starts.
  int run_start_[kMaxLayers];
  Exit exit_;
};

void Row::draw(State& s, const Target& next, Out& o) {
  if (!classify()) return;
  gather_colours(s, next);
  gather_layers();
  find_erase_runs();
  price_ways_on(next);
  solve(s);
  static PathStep path[kPlaces * 3 + 2];
  int n = trace_back(path);
  emit(path, n, s, o);
}

// Which cells are right already; false when all are.
bool Row::classify() {
  first_wrong_ = -1;
  for (int x = 0; x < kCols; ++x) {
    fg_[x] = fg_of(attr_[x]);
    bg_[x] = bg_of(attr_[x]);
    blank_[x] = t_.blank[ch_[x]];
    erased_[x] = t_.erased[ch_[x]];
    ok_[x] = right(t_, view_, x, ch_[x], attr_[x]);
  }
  // A bottom-right cell that no glyph may be written in and EL cannot give stays as it is.
  constexpr int kCorner = kCols - 1;
  if (no_corner() && !ok_[kCorner] && !(erased_[kCorner] && m_.erases.to_row_end(bg_[kCorner])))
    ok_[kCorner] = true;
  for (int x = 0; x < kCols && first_wrong_ < 0; ++x) {
    if (!ok_[x]) first_wrong_ = x;
  }
  return first_wrong_ >= 0;
}

// The colours the programme's states may be in: the terminal's, the row's, the target's.
void Row::gather_colours(const State& s, const Target& next) {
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
  if (s.colour.fg < 0) add_fg(cost::kAnyForeground);
  ncolours_ = nfg_ * nbg_;
  for (int c = 0; c < ncolours_; ++c) colours_[c] = Colour{fgs_[c / nbg_], bgs_[c % nbg_]};
}

// The layers: erasing the rest of the row helps where a wanted blank is not shown yet, in each
// background the terminal may erase the row's end in.
void Row::gather_layers() {
  for (int& l : layer_of_bg_) l = -1;
  nlayers_ = 1;
  layer_bg_[0] = -1;
  for (int x = 0; x < kCols; ++x) {
    if (!ok_[x] && erased_[x] && layer_of_bg_[bg_[x]] < 0 && m_.erases.to_row_end(bg_[x])) {
      layer_of_bg_[bg_[x]] = nlayers_;
      layer_bg_[nlayers_++] = bg_[x];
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
}

void Row::find_erase_runs() {
  next_wrong_[kCols] = kCols;
  for (int x = kCols - 1; x >= 0; --x) next_wrong_[x] = ok_[x] ? next_wrong_[x + 1] : x;
  for (int bi = 0; bi < nbg_; ++bi) {
    int b = bgs_[bi];
    if (b < 0 || !m_.erases.chars(b)) continue;
    run_wrong_[b][kCols] = -1;
    for (int x = kCols - 1; x >= 0; --x) {
      if (erased_[x] && bg_[x] == b) {
        run_wrong_[b][x] = run_wrong_[b][x + 1] >= 0 ? run_wrong_[b][x + 1] : ok_[x] ? -1 : x;
      } else {
        run_wrong_[b][x] = -1;
      }
    }
  }
}

// The way on from each place and colour to the next target: the move, and the colour change a
// cell there needs (a blank takes the foreground as it stands, if it is known).
void Row::price_ways_on(const Target& next) {
  for (int p = 0; p < kPlaces; ++p) {
    on_place_[p] = next.x >= 0  ? bytes(m_.moves.move(p, y_, next.x, next.y).cost)
                   : p == kWrap ? bytes(m_.moves.move(p, y_, 0, y_).cost)
                                : 0;
  }
  for (int c = 0; c < ncolours_; ++c) {
    on_colour_[c] = 0;
    if (!next.has_colour) continue;
    Colour from = colour_of(c), to = next.colour;
    if (next.blank) to.fg = from.fg < 0 ? cost::kAnyForeground : from.fg;
    on_colour_[c] = bytes(m_.sgr.change(from, to));
  }
}

void Row::solve(const State& s) {
  size_t states = static_cast<size_t>(kPlaces) * nlayers_ * ncolours_;
  for (size_t i = 0; i < states; ++i) g_prog.cost[i] = kNever;
  for (int i = 0; i < nlayers_ * ncolours_; ++i) g_prog.far[i] = kNever;
  for (int& r : run_start_) r = 0;
  exit_ = Exit{};
  int entry_colour = colour_index(s.colour.fg, s.colour.bg);
  for (int i = 0; i <= kCols; ++i) {
    // Entering the row here: the cells to the left are right.
    if (i <= first_wrong_) {
      relax(i, 0, entry_colour, bytes(m_.moves.move(s.x, s.y, i, y_).cost),
            Back{kEnter, 0, 0, 0, 0});
    }
    skip(i);
    erase_row_end(i);
    leave(i);
    if (i == kCols) break;
    erase_chars(i);
    write(i);
  }
}

// Moving right over cells that are right, from a place of their run to this one.
void Row::skip(int i) {
  for (int l = 0; l < nlayers_; ++l) {
    uint32_t* far = &g_prog.far[l * ncolours_];
    uint8_t* far_from = &g_prog.far_from[l * ncolours_];
    if (i > 0 && !ok(l, i - 1)) {
      run_start_[l] = i;
      for (int c = 0; c < ncolours_; ++c) far[c] = kNever;
    }
    int from = run_start_[l], near_end = i - cost::kFarSkip;
    if (near_end >= from) {
      for (int c = 0; c < ncolours_; ++c) {
        uint32_t v = cost_at(near_end, l, c);
        if (v < far[c]) far[c] = v, far_from[c] = static_cast<uint8_t>(near_end);
      }
    }
    if (i == from) continue;
    for (int c = 0; c < ncolours_; ++c) {
      uint32_t best = kNever;
      int best_j = 0;
      for (int j = i - 1; j >= from && j > near_end; --j) {
        uint32_t v = cost_at(j, l, c) + bytes(cost::skip(i - j));
        if (v < best) best = v, best_j = j;
      }
      uint32_t v = far[c] + bytes(cost::skip(cost::kFarSkip));
      if (v < best) best = v, best_j = far_from[c];
      if (best < kNever) relax(i, l, c, best, way_back(kSkip, best_j, 0, 0, 0));
    }
  }
}

// Erasing the rest of the row (EL): from layer 0 into the layer of the current background.
// On ANSI.SYS's bottom row, whose last cell takes no glyph, the colour may be changed alone
// first, to erase in a background no glyph before it was written in.
void Row::erase_row_end(int i) {
  if (i == kCols || nlayers_ == 1) return;
  const uint32_t el = bytes(cost::length(cost::kEl));
  for (int c = 0; c < ncolours_; ++c) {
    uint32_t v = cost_at(i, 0, c);
    if (v >= kNever) continue;
    Back how = way_back(kEl, i, 0, c, 0);
    int b = bgs_[c % nbg_];
    if (b >= 0 && layer_of_bg_[b] >= 0) relax(i, layer_of_bg_[b], c, v + el, how);
    if (!no_corner()) continue;
    for (int d = 0; d < ncolours_; ++d) {
      int db = bgs_[d % nbg_];
      if (d == c || db < 0 || layer_of_bg_[db] < 0) continue;
      relax(i, layer_of_bg_[db], d, v + change(c, colour_of(d)) + el, how);
    }
  }
}

// Ways out from here: a state whose cells from here on are right.
void Row::leave(int i) {
  for (int l = 0; l < nlayers_; ++l) {
    if (i <= last_wrong_[l]) continue;
    for (int c = 0; c < ncolours_; ++c) {
      uint32_t v = cost_at(i, l, c);
      if (v >= kNever) continue;
      v += on_place_[i] + on_colour_[c];
      if (v < exit_.cost) exit_ = Exit{v, i, l, c, 0};
    }
  }
}

// Erasing characters from here (ECH, layer 0): the run of wanted blanks in the current
// background up to its last wrong cell; then on to the next wrong cell, or out when there is
// none, the cursor left where it is.
void Row::erase_chars(int i) {
  for (int c = 0; c < ncolours_; ++c) {
    int b = bgs_[c % nbg_];
    uint32_t v = cost_at(i, 0, c);
    if (b < 0 || !m_.erases.chars(b) || v >= kNever || run_wrong_[b][i] < 0) continue;
    int last = run_wrong_[b][i], n = last - i + 1;
    uint32_t erase = v + bytes(cost::csi(n));
    int k = next_wrong_[last + 1];
    if (k == kCols) {
      uint32_t w = erase + on_place_[i] + on_colour_[c];
      if (w < exit_.cost) exit_ = Exit{w, i, 0, c, n};
      continue;
    }
    Back how = way_back(kEch, i, 0, c, n);
    relax(k, 0, c, erase + bytes(m_.moves.along(i, k).cost), how);
    if (last + 1 < k) relax(last + 1, 0, c, erase + bytes(m_.moves.along(i, last + 1).cost), how);
  }
}

// Writing the cell under the cursor, after a colour change where it needs one: a blank in any
// known foreground, any other glyph in its own.
void Row::write(int i) {
  if (no_corner() && i == kCols - 1) return;
  uint32_t glyph = bytes(t_.len[ch_[i]]);
  for (int l = 0; l < nlayers_; ++l) {
    Cheapest from = cheapest(i, l);
    if (from.all >= kNever) continue;
    if (blank_[i]) {
      for (int f = 0; f < nfg_; ++f) {
        if (fgs_[f] >= 0) write_in(i, l, f, from, glyph);
      }
    } else {
      write_in(i, l, fg_index_[fg_[i] + 1], from, glyph);
    }
  }
}

Cheapest Row::cheapest(int i, int l) const {
  Cheapest m;
  for (int f = 0; f < nfg_; ++f) m.fg[f] = kNever;
  for (int b = 0; b < nbg_; ++b) m.bg[b] = kNever;
  for (int c = 0; c < ncolours_; ++c) {
    uint32_t v = cost_at(i, l, c);
    if (v >= kNever) continue;
    int f = c / nbg_, b = c % nbg_;
    if (v < m.fg[f]) m.fg[f] = v, m.fg_at[f] = c;
    if (v < m.bg[b]) m.bg[b] = v, m.bg_at[b] = c;
    if (v < m.all) m.all = v, m.all_at = c;
  }
  return m;
}

// Writing cell i in foreground index f and its own background, from the cheapest state to
// change from. A change costs what the halves that change cost (cost::Sgr), so the cheapest
// state of the same foreground, of the same background and of all hold the cheapest way in.
// ANSI.SYS's price is not a matter of the halves alone; but from any one foreground it is one
// price from every other background, one from the cell's own (no more) and never more than
// SGR 0's, which is the same from everywhere: so the cheapest state of each foreground and the
// state of each foreground in the cell's background hold the cheapest way in.
void Row::write_in(int i, int l, int f, const Cheapest& from, uint32_t glyph) {
  int want_bg = bg_index_[bg_[i] + 1];
  int to = f * nbg_ + want_bg;
  Colour target{fgs_[f], bg_[i]};
  uint32_t best = cost_at(i, l, to);
  int best_from = to;
  auto consider = [&](uint32_t v, int c) {
    if (v >= kNever) return;
    v += change(c, target);
    if (v < best) best = v, best_from = c;
  };
  if (cx_.ansi_sys) {
    for (int g = 0; g < nfg_; ++g) {
      consider(from.fg[g], from.fg_at[g]);
      int c = g * nbg_ + want_bg;
      consider(cost_at(i, l, c), c);
    }
  } else {
    consider(from.fg[f], from.fg_at[f]);
    consider(from.bg[want_bg], from.bg_at[want_bg]);
    consider(from.all, from.all_at);
  }
  uint32_t rewritten = ok(l, i) ? cost::kRewritten : 0;
  relax(i + 1, l, to, best + glyph + rewritten, way_back(kWrite, i, l, best_from, 0));
}

// The way back from the best way out to the row's entry, last step first.
int Row::trace_back(PathStep* path) const {
  int n = 0;
  if (exit_.ech > 0) {
    auto place = static_cast<uint8_t>(exit_.place);
    path[n++] = PathStep{
        kEch, place, 0, static_cast<uint16_t>(exit_.colour), static_cast<uint8_t>(exit_.ech),
        place};
  }
  int place = exit_.place, layer = exit_.layer, colour = exit_.colour;
  for (;;) {
    const Back& b = g_prog.back[at(place, layer, colour)];
    PathStep st{static_cast<uint8_t>(b.step), static_cast<uint8_t>(place),
                static_cast<uint8_t>(layer),  static_cast<uint16_t>(colour),
                static_cast<uint8_t>(b.n),    static_cast<uint8_t>(place)};
    if (b.step == kWrite || b.step == kSkip || b.step == kEch) {
      st.place = static_cast<uint8_t>(b.from_place);  // the step goes from there to `to`
    }
    path[n++] = st;
    switch (b.step) {
      case kEnter:
        return n;
      case kWrite:
        place = b.from_place, layer = b.from_layer, colour = b.from_colour;
        break;
      case kSkip:
        place = b.from_place;
        break;
      case kEch:
        place = b.from_place, layer = 0;
        break;
      case kEl:
        layer = 0, colour = b.from_colour;
        break;
    }
  }
}

// The bytes of the path, first step first.
void Row::emit(const PathStep* path, int n, State& s, Out& o) const {
  while (n > 0) {
    const PathStep& st = path[--n];
    switch (st.step) {
      case kEnter:
        o.move(s.x, s.y, st.to, y_);
        s.x = st.to, s.y = y_;
        break;
      case kWrite: {
        Colour to = colour_of(st.colour);
        o.colour(s.colour, to, cx_.palette);
        s.colour = to;
        o.glyph(ch_[st.place], cx_.bytes);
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
      case kEl: {
        Colour to = colour_of(st.colour);  // changed alone before it on ANSI.SYS's bottom row
        o.colour(s.colour, to, cx_.palette);
        s.colour = to;
        o.str(cost::kEl);
        break;
      }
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

uint32_t vga_rgb(int c) {
  return kVga[c & 0x0F];
}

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
