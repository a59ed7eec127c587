// One row's programme: its phases, its steps, its way back and its bytes. Its tables are static
// and sized for the worst row.
#include "render/row.h"

namespace zok::render {

using con::kCols;
using con::kRows;
using cost::bytes;
using cost::Colour;
using cost::kWrap;

namespace {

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

// The way back of a state: how it was reached, from which place, layer and colour, and the
// cells an erase took (each fits its field: see the assertion in row.h).
Back way_back(Step step, int place, int layer, int colour, int n) {
  return Back{step & 7u, static_cast<uint32_t>(place) & 0x7Fu, static_cast<uint32_t>(layer) & 0x1Fu,
              static_cast<uint32_t>(colour) & 0x1FFu, static_cast<uint32_t>(n) & 0x7Fu};
}

}  // namespace

uint32_t Row::cost_at(int place, int layer, int colour) const {
  return g_prog.cost[at(place, layer, colour)];
}

bool Row::relax(int place, int layer, int colour, uint32_t cost, Back how) {
  size_t i = at(place, layer, colour);
  if (cost >= g_prog.cost[i]) return false;
  g_prog.cost[i] = cost;
  g_prog.back[i] = how;
  return true;
}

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

}  // namespace zok::render
