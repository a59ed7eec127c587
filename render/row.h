// Inside the renderer: one row's programme. Each row that needs changing is drawn by a dynamic
// programme over its cells, left to right, in five phases: its cells classified (which are
// right, which colours and erases matter), the runs an erase could give, the programme's steps
// place by place, the way back from the best way out, and the bytes of that way. The
// programme's state is the cursor's column and the colour the terminal writes in; from a state
// the next step writes the cell under the cursor (after a colour change if it needs one), moves
// right over cells that are right already (CUF or CHA), erases characters from the cursor (ECH)
// or the rest of the row (EL). Erasing is only used where the terminal may erase (Erases) and
// the erased cells are the blanks wanted there. A row is entered by the cheapest move from
// where the cursor stands (CUP, CR, LF, BS, CUU, CUD, CUF, CUB, CHA, VPA and pairs of them) and
// left in the state that is cheapest once the move and the colour change to the next row's
// first change are counted.
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/port.h"
#include "render/render_cost.h"
#include "render/tables.h"
#include "render/writer.h"

namespace zok::render {

constexpr int kPlaces = con::kCols + 1;  // cursor columns 0-79 and the wrap place
constexpr int kMaxFg = 17, kMaxBg = 17;  // the colours, and unknown
constexpr int kMaxColours = kMaxFg * kMaxBg;
constexpr int kMaxLayers = 1 + 16;       // the row as it stands, and erased in each background
constexpr uint32_t kNever = 0x3FFFFFFF;  // the cost of a state not reached

// How a state was reached.
enum Step : uint8_t { kEnter, kWrite, kSkip, kEch, kEl };

struct Back {
  uint32_t step : 3, from_place : 7, from_layer : 5, from_colour : 9, n : 7;
};
static_assert(kPlaces <= 1 << 7 && kMaxLayers <= 1 << 5 && kMaxColours <= 1 << 9 &&
                  con::kCols < 1 << 7,
              "a state's way back fits");

// One step of the path found, place by place.
struct PathStep {
  uint8_t step, place, layer;
  uint16_t colour;
  uint8_t n, to;
};

// The terminal's state as the bytes so far leave it.
struct State {
  int x = 0, y = 0;  // x may be cost::kWrap
  cost::Colour colour;
};

// What the next row's first change (or the final cursor) wants.
struct Target {
  int x = 0, y = 0;         // x -1: any column of row y, the row itself
  bool has_colour = false;  // a cell to write there: its colour counts
  bool blank = false;
  cost::Colour colour;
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

  cost::Colour colour_of(int c) const { return colours_[c]; }
  int colour_index(int fg, int bg) const { return fg_index_[fg + 1] * nbg_ + bg_index_[bg + 1]; }
  // The programme's cost of changing from colour index `c` to `to`.
  uint32_t change(int c, cost::Colour to) const {
    return cost::bytes(m_.sgr.change(colour_of(c), to));
  }
  size_t at(int place, int layer, int colour) const {
    return (static_cast<size_t>(place) * nlayers_ + layer) * ncolours_ + colour;
  }
  // The cost of a state, and its lowering to `cost` reached by `how` (false when it is not
  // lower).
  uint32_t cost_at(int place, int layer, int colour) const;
  bool relax(int place, int layer, int colour, uint32_t cost, Back how);
  bool ok(int layer, int x) const {
    return layer == 0 ? ok_[x] : (erased_[x] && bg_[x] == layer_bg_[layer]);
  }

  // ANSI.SYS scrolls the screen after a glyph in the bottom-right cell: none is written there.
  bool no_corner() const { return cx_.ansi_sys && y_ == con::kRows - 1; }

  RowView view_;
  const uint8_t* ch_;
  const uint8_t* attr_;
  int y_;
  const Context& cx_;
  const cost::Model& m_;
  const Glyphs& t_;

  // The row's cells.
  int fg_[con::kCols], bg_[con::kCols];
  bool ok_[con::kCols], blank_[con::kCols], erased_[con::kCols];
  int first_wrong_ = -1;
  // The colours that matter in the row: foregrounds and backgrounds, -1 unknown first if any.
  int fgs_[kMaxFg], bgs_[kMaxBg], nfg_ = 0, nbg_ = 0, ncolours_ = 0;
  int fg_index_[17], bg_index_[17];
  cost::Colour colours_[kMaxColours];  // each colour index's foreground and background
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

}  // namespace zok::render
