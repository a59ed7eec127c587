// The program's own frames replayed through the renderer with frames left out, as a line that
// cannot show every frame in time, or a key already waiting at a key read, leaves them out: the
// terminal must show each frame that is sent exactly, whichever frames went before it. A
// renderer whose idea of the terminal (its cursor, its colour) parted from the terminal's own
// after some order of frames would draw the next frame in the wrong place.
//
// Every way of leaving out up to three frames in a row is tried, and longer runs left out (a
// comet's or a glow's worth, a whole screen's changes), in every kind of terminal the renderer
// draws for: the states the terminal can be in at a frame are followed from the first frame to
// the last (a state: the frame shown, the colour the renderer believes the terminal writes in
// and the colour it really writes in), each reached state tried once. A repaint of the whole
// screen (after a continue, or a frame the terminal did not take whole) is tried at every 25th
// frame.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "render/render.h"
#include "support/frames.h"
#include "support/terminal_model.h"
#include "support/vt.h"
#include "text/charset.h"

namespace {

using zok::con::kCols;
using zok::con::kRows;
using zok::con::Screen;
using zok::render::kRenderCap;
using zok::render::RenderMode;
using zok::render::Shown;
using Term = zt::TerminalModel;

struct Kind {
  const char* name;
  RenderMode mode;
};

RenderMode mode_of(bool truecolor, bool pc, bool bce, int cols = kCols, int rows = kRows) {
  RenderMode m;
  m.truecolor = truecolor;
  m.glyphs = pc ? &zok::text::kPcBytesCharset.out : &zok::text::kUtf8Charset.out;
  m.bce = bce;
  m.cols = cols, m.rows = rows;
  return m;
}

std::vector<Kind> kinds() {
  RenderMode door = mode_of(false, true, true);
  door.ansi_sys = true, door.lf_keeps_column = false;
  RenderMode by256 = mode_of(false, false, true);
  by256.bright_by_256 = true;
  return {
      {"xterm", mode_of(false, false, true)},
      {"GNU screen (no BCE)", mode_of(false, false, false)},
      {"24-bit colours", mode_of(true, false, true)},
      {"the PC bytes", mode_of(false, true, true)},
      {"a window of 100x36", mode_of(false, false, true, 100, 36)},
      {"bright colours from the 256", by256},
      {"a door's caller (ANSI.SYS)", door},
  };
}

Term term_for(const RenderMode& m) {
  bool pc = m.glyphs == &zok::text::kPcBytesCharset.out;
  if (m.ansi_sys) return Term::ansi_bbs(Term::kStrict, true, {}, pc);
  Term t(m.truecolor, pc, Term::kStrict, m.bce, Term::Window(m.cols, m.rows));
  t.bright_by_256 = m.bright_by_256;
  return t;
}

// A terminal and what the renderer believes of it.
struct State {
  Shown shown;
  Term term;
};

// Frames of the run, as the renderer is given them for `m`: ANSI.SYS takes no glyph in the
// bottom-right cell (it would scroll), so there the program's screens are drawn without it.
std::vector<Screen> screens_for(const RenderMode& m) {
  std::vector<Screen> s;
  for (const zt::Frame& f : zt::ps_courier_frames()) {
    s.push_back(f.screen);
    if (m.ansi_sys) s.back().ch[kRows - 1][kCols - 1] = ' ';
  }
  return s;
}

// How far on from a frame the next one sent may be: every gap up to four (up to three frames
// left out), and longer runs left out.
constexpr int kGaps[] = {1, 2, 3, 4, 6, 9, 17, 64, 257};
constexpr int kRepaintEvery = 25;

struct Replay {
  const Kind& kind;
  std::vector<Screen> screens;
  std::vector<char> out = std::vector<char>(kRenderCap);
  // The states reached at each frame not yet replayed from, by what tells them apart.
  using Key = std::tuple<int, int, int, bool>;
  std::vector<std::map<Key, State>> reached;
  int renders = 0;
  std::string fault;

  explicit Replay(const Kind& k) : kind(k), screens(screens_for(k.mode)) {
    reached.resize(screens.size());
  }

  static Key key(const State& s) {
    return {s.shown.attr, s.term.fg(), s.term.bg(), s.term.pending_wrap()};
  }

  // Sends frame `to` from `from` (a state at frame `from_index`, or an unknown screen) and
  // checks what the terminal then shows; the state reached is kept.
  void send(State s, int from_index, int to) {
    const Screen& next = screens[to];
    size_t n = zok::render::render(s.shown, next, kind.mode, out.data(), out.size());
    ++renders;
    s.term.feed(out.data(), n);
    std::string why = !s.term.error.empty() ? s.term.error : s.term.shows(next);
    if (why.empty()) why = s.term.outside();
    if (!why.empty()) {
      const auto& frames = zt::ps_courier_frames();
      char where[160];
      std::snprintf(where, sizeof where, "frame %d (at %lld ms) sent after frame %d (at %lld ms)",
                    to, static_cast<long long>(frames[to].at_ms), from_index,
                    static_cast<long long>(from_index >= 0 ? frames[from_index].at_ms : -1));
      fault = std::string(kind.name) + ": " + where + ": " + why +
              "; the bytes: " + std::string(out.data(), n);
      return;
    }
    reached[to].try_emplace(key(s), std::move(s));
  }

  // Replays every frame from every state reached there; "" when each frame sent was shown.
  std::string run() {
    State first{Shown{}, term_for(kind.mode)};
    send(first, -1, 0);
    for (int i = 0; i < static_cast<int>(screens.size()) && fault.empty(); ++i) {
      std::map<Key, State> here = std::move(reached[i]);
      reached[i].clear();
      for (auto& [k, s] : here) {
        for (int gap : kGaps) {
          if (i + gap < static_cast<int>(screens.size()) && fault.empty()) send(s, i, i + gap);
        }
      }
      if (i % kRepaintEvery == 0 && !here.empty() && i + 1 < static_cast<int>(screens.size())) {
        State unknown = here.begin()->second;
        unknown.shown.valid = false;
        send(unknown, i, i + 1);
      }
    }
    return fault;
  }
};

TEST(RenderMerges, TheRunsFramesWithAnyLeftOutAreEachShownExactly) {
  const auto& frames = zt::ps_courier_frames();
  // The run is the whole application, up to the parting line after the menu's fifth entry.
  ASSERT_FALSE(frames.empty());
  ASSERT_EQ(zt::row_of(frames.back().screen, 24), "Yeah, that's what I thought...");
  for (const Kind& k : kinds()) {
    Replay r(k);
    EXPECT_EQ(r.run(), "");
    EXPECT_GT(r.renders, static_cast<int>(frames.size() * std::size(kGaps))) << k.name;
  }
}

}  // namespace
