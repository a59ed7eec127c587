// The five screen images. Each is drawn below as rows of glyphs with, under the same row
// index, a row of colour letters from the legend; image_art.h turns them into the cells at
// compile time. Change the art freely, but keep what other code writes over or relies on:
// the menu's labels, marks and box, the question screen's blank rows and rules, the essay
// frame's edges and inside, and the press-Enter prompt's 18 cells.
#include "screens/images.h"

#include <string_view>

#include "screens/image_art.h"

namespace zok {

namespace {

using std::string_view;

// The colour letters of all images. In a colour row a blank stands for the image's plain
// colour, named where the image is built below.
constexpr art::Ink kLegend[] = {
    {'w', 15},   // white
    {'g', 7},    // light grey
    {'k', 8},    // dark grey
    {'b', 1},    // blue
    {'B', 9},    // light blue
    {'L', 25},   // light blue on blue
    {'H', 121},  // light blue on light grey
    {'W', 127},  // white on light grey
    {'G', 120},  // dark grey on light grey
    {'c', 11},   // light cyan
    {'e', 2},    // green
    {'E', 10},   // light green
    {'r', 4},    // red
    {'R', 116},  // red on light grey
};

/* ---- Main screen ----------------------------------------------------------------------------- */
// The logo band (bars on rows 2-3 and 16-17 around the logo, the title line and the credit)
// and the menu box with the five labels, in the menu's order and exactly as the menu writes
// them: entry n on row 19 + n, columns 29-48, between two marks in columns 27 and 50.

constexpr string_view kMainGlyphs[] = {
    "                                                                                ",
    "▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀",
    "▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀",
    "  ·        ·    ▀▀▀▀▀▀▀▀▀▀▀▀▀▀               ▀▀▀▀    ▀▀▀▀▀       ·          ·   ",
    "      ·         ▄▄▄▄▄▄▄▄▄▄▄▄▄▄▒              ▄▄▄▄▒  ▄▄▄▄▄▒  ·          ·        ",
    " ·           ·   ▒▒▒▒▒▒▒██████▒              ████▒ █████▒▒         ·            ",
    "        ·             ▓▓▓▓▓▓▒▒▒  ▓▓▓▓▓▓▓▓▓   ▓▓▓▓▒▓▓▓▓▓▒▒     ·               · ",
    "   ·                ▒▒▒▒▒▒▒▒▒   ▒▒▒▒▒▒▒▒▒▒▒  ▒▒▒▒▒▒▒▒▒▒▒                 ·      ",
    "            ·     ░░░░░░▒▒▒     ░░░░▒  ░░░░▒ ░░░░▒░░░░░    ·        ·           ",
    "     ·          ██████▒▒▒       ████▒  ████▒ ████▒ █████                    ·   ",
    " ·        ·     ▓▓▓▓▓▓▓▓▓▓▓▓▓▓  ▓▓▓▓▒  ▓▓▓▓▒ ▓▓▓▓▒  ▓▓▓▓▓      ·       ·        ",
    "       ·        ▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒  ▒▒▒▒▒▒▒▒▒▒▒ ▒▒▒▒▒   ▒▒▒▒▒ ·                  · ",
    "  ·           ·  ▒▒▒▒▒▒▒▒▒▒▒▒▒▒   ▒▒▒▒▒▒▒▒▒   ▒▒▒▒    ▒▒▒▒        ·             ",
    "     ·           ·     «ZoK Application Creator v.60a»      ·             ·     ",
    "                         Coded by Velvet Thunderbox                             ",
    "▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀",
    "▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀",
    "                     ▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄                         ",
    "                     ▓                                ▓                         ",
    "                     ▓    ■ Apply as ZoK Cracker ■    ▓                         ",
    "                     ▓    ■ Apply as ZoK Courier ■    ▓                         ",
    "                     ▒    ■ Apply as ZoK Artist  ■    ▒                         ",
    "                     ▒    ■ Apply as Distro Site ■    ▒                         ",
    "                     ░    ■ No Thanks, I'm Lame! ■    ░                         ",
    "                                                                                ",
};
constexpr string_view kMainColours[] = {
    "                                                                                ",
    "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW",
    "kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk",
    "  k        g    WWWWWWWWWWWWWW               WWWW    WWWWW       g          k   ",
    "      k         HHHHHHHHHHHHHHk              HHHHk  HHHHHk  k          g        ",
    " g           k   kkkkkkkBBBBBBk              BBBBk BBBBBkk         k            ",
    "        g             LLLLLLkkk  LLLLLLLLL   LLLLkLLLLLkk     g               g ",
    "   k                LLLLLLkkk   LLLLkkkLLLL  LLLLLLLLLkk                 k      ",
    "            g     LLLLLLkkk     LLLLk  LLLLk LLLLkLLLLL    k        g           ",
    "     g          bbbbbbkkk       bbbbk  bbbbk bbbbk bbbbb                    k   ",
    " k        k     bbbbbbbbbbbbbb  bbbbk  bbbbk bbbbk  bbbbb      g       k        ",
    "       g        bbbbbbbbbbbbbbk  bbbbbbbbbkk bbbbk   bbbbb g                  k ",
    "  g           k  kkkkkkkkkkkkkk   kkkkkkkkk   kkkk    kkkk        g             ",
    "     k           g     ccccccccccccccccccccccccccccccc      g             k     ",
    "                         cccccccccccccccccccccccccc                             ",
    "GGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGG",
    "                                                                                ",
    "                     rrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrr                         ",
    "                     r                                r                         ",
    "                     r    k                      k    r                         ",
    "                     r    k                      k    r                         ",
    "                     r    k                      k    r                         ",
    "                     r    k                      k    r                         ",
    "                     r    k                      k    r                         ",
    "                                                                                ",
};

/* ---- Question screen ------------------------------------------------------------------------- */
// The logo band on rows 2-5; the title goes on row 6, the question on row 8 and the answer on
// row 10, between the rules of rows 9 and 11. Rows 12-25, not drawn here, are blanks in white
// on black for the essay's heading, key help line and frame.

constexpr string_view kInfoGlyphs[] = {
    "                                                                                ",
    "█▓▒▒░░░██████████████████    ███████       ██  ▄█▀     ██████████████████░░░▒▒▓█",
    "█▓▒▒░░░██████████████████       ▄██▀  ▄▄▄  ██▄█▀       ██████████████████░░░▒▒▓█",
    "█▓▒▒░░░██████████████████     ▄██▀   ██ ██ ██▀█▄       ██████████████████░░░▒▒▓█",
    "█▓▒▒░░░██████████████████    ███████ ▀█▄█▀ ██  ▀█▄     ██████████████████░░░▒▒▓█",
    "                                                                                ",
    "                                                                                ",
    "                                                                                ",
    "────────────────────────────────────────────────────────────────────────────────",
    "                                                                                ",
    "────────────────────────────────────────────────────────────────────────────────",
};
constexpr string_view kInfoColours[] = {
    "                                                                                ",
    "kGGGGGGgggggggggggggggggg    rrrrrrrRRRRRRRrrRRRrR     ggggggggggggggggggGGGGGGk",
    "kGGGGGGgggggggggggggggggg    RRRRrrRRRRRRRRrrRrRRR     ggggggggggggggggggGGGGGGk",
    "kGGGGGGgggggggggggggggggg    RRrrRRRRrrRrrRrrRrRRR     ggggggggggggggggggGGGGGGk",
    "kGGGGGGgggggggggggggggggg    rrrrrrrRRrRrRRrrRRRrR     ggggggggggggggggggGGGGGGk",
    "                                                                                ",
    "                                                                                ",
    "                                                                                ",
    "kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk",
    "                                                                                ",
    "kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk",
};

/* ---- Essay frame ---------------------------------------------------------------------------- */
// Shown as screen rows 14-25: the essay's ten lines go on its rows 2-11, from column 2; the
// inside is light cyan. Its rows 13-25, not drawn here, never reach the screen.

constexpr string_view kEssayGlyphs[] = {
    "┌────────────────── ·  ·   ·    ·              ·    ·   ·  · ──────────────────┐",
    "│                                                                              │",
    "│                                                                              │",
    "·                                                                              ·",
    "·                                                                              ·",
    "                                                                                ",
    "                                                                                ",
    "·                                                                              ·",
    "·                                                                              ·",
    "│                                                                              │",
    "│                                                                              │",
    "└────────────────── ·  ·   ·    ·              ·    ·   ·  · ──────────────────┘",
};
constexpr string_view kEssayColours[] = {
    "EEEEEEEEeeeeeeggggg g  g   g    k              k    g   g  g gggggeeeeeeEEEEEEEE",
    "E                                                                              E",
    "e                                                                              e",
    "g                                                                              g",
    "k                                                                              k",
    "                                                                                ",
    "                                                                                ",
    "k                                                                              k",
    "g                                                                              g",
    "e                                                                              e",
    "E                                                                              E",
    "EEEEEEEEeeeeeeggggg g  g   g    k              k    g   g  g gggggeeeeeeEEEEEEEE",
};

constexpr art::Cells<4000> kMain = art::screen(kMainGlyphs, kMainColours, kLegend, 'w', 'w');
constexpr art::Cells<4000> kInfo = art::screen(kInfoGlyphs, kInfoColours, kLegend, 'w', 'w');
constexpr art::Cells<4000> kEssay = art::screen(kEssayGlyphs, kEssayColours, kLegend, 'c', 'E');
// Plain colour, then the colour of the blank rows below the drawn ones. The blank band draws
// nothing: every cell is a blank in white on black.
constexpr art::Cells<4000> kBlank = art::blank_screen(kLegend, 'w');

}  // namespace

// The built cells themselves, bound at compile time: nothing is built when the program starts.
constinit const unsigned char (&IMAGEDATA)[4000] = kMain.bytes;
constinit const unsigned char (&INFODATA)[4000] = kInfo.bytes;
constinit const unsigned char (&ESSAYIMAGE)[4000] = kEssay.bytes;
constinit const unsigned char (&CLEARSCR)[4000] = kBlank.bytes;

// The press-Enter prompt, "...Press Enter... ", its colours rising from both ends: dark grey
// dots, blue, light blue, white in the middle.
const unsigned char PAUSEIMAGE[36] = {
    '.', 8,  '.', 8, '.', 8, 'P', 1, 'r', 1, 'e', 9, 's', 9, 's', 15, ' ', 15,
    'E', 15, 'n', 9, 't', 9, 'e', 1, 'r', 1, '.', 8, '.', 8, '.', 8,  ' ', 8,
};

}  // namespace zok
