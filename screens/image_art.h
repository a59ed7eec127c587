// Screen images drawn as text. An image is written as rows of 80 glyphs (UTF-8 in the
// source) with a parallel row of 80 colour letters; at compile time the glyphs become codes of
// the PC character set (through the console's one table) and the letters attribute bytes,
// giving the cells that puttext copies.
// Nothing here runs when the program runs.
#pragma once

#include <cstddef>
#include <string_view>

#include "text/codepage.h"

namespace zok::art {

/* ---- Faults in the art ----------------------------------------------------------------------- */
// Never defined: reaching one of them while an image is built stops the compile, and the
// compiler's message names the fault.

void glyph_is_not_in_the_pc_character_set();
void source_text_is_not_utf8();
void glyph_row_is_not_80_cells();
void colour_row_is_not_80_letters();
void colour_letter_not_in_the_legend();
void attribute_has_the_blink_bit();
void more_than_25_rows();

/* ---- Building ------------------------------------------------------------------------------ */

// A colour letter and the attribute byte it stands for.
struct Ink {
  char letter;
  unsigned char attr;
};

// The cells of an image: character code, attribute, character code, attribute, ...
template <std::size_t N>
struct Cells {
  unsigned char bytes[N];
};

// The next glyph of `s` from `i`, which moves past it, as its PC character code.
consteval unsigned char next_glyph(std::string_view s, std::size_t& i) {
  text::Utf8Decoder d;
  for (;;) {
    if (i >= s.size()) source_text_is_not_utf8();
    text::Utf8Decoder::Result r = d.feed(static_cast<unsigned char>(s[i++]));
    if (r == text::Utf8Decoder::kMore) continue;
    if (r != text::Utf8Decoder::kChar) source_text_is_not_utf8();
    // A blank is 32; every other glyph has its one code.
    int code = text::unicode_to_pc(d.ch);
    if (code < 0) glyph_is_not_in_the_pc_character_set();
    return static_cast<unsigned char>(code);
  }
}

// The attribute of colour letter `letter` in `legend`.
template <std::size_t K>
consteval unsigned char attr_of(char letter, const Ink (&legend)[K]) {
  for (const Ink& ink : legend) {
    if (ink.letter != letter) continue;
    if (ink.attr >= 128) attribute_has_the_blink_bit();
    return ink.attr;
  }
  colour_letter_not_in_the_legend();
  return 0;
}

// A full screen, 25 rows of 80 cells. `rows` rows of `glyphs` and `colours` draw its top; in
// the colour rows a blank stands for the letter `plain`. The rows below are blanks in `rest`.
template <std::size_t K>
consteval Cells<4000> draw(const std::string_view* glyphs, const std::string_view* colours,
                           std::size_t rows, const Ink (&legend)[K], char plain, char rest) {
  if (rows > 25) more_than_25_rows();
  Cells<4000> out{};
  std::size_t n = 0;
  for (std::size_t row = 0; row < rows; ++row) {
    std::string_view text = glyphs[row];
    std::string_view ink = colours[row];
    if (ink.size() != 80) colour_row_is_not_80_letters();
    std::size_t i = 0;
    for (std::size_t col = 0; col < 80; ++col) {
      if (i >= text.size()) glyph_row_is_not_80_cells();
      out.bytes[n++] = next_glyph(text, i);
      out.bytes[n++] = attr_of(ink[col] == ' ' ? plain : ink[col], legend);
    }
    if (i != text.size()) glyph_row_is_not_80_cells();
  }
  while (n < 4000) {
    out.bytes[n++] = ' ';
    out.bytes[n++] = attr_of(rest, legend);
  }
  return out;
}

// A full screen whose top R rows are drawn by `glyphs` and `colours` (see draw).
template <std::size_t R, std::size_t K>
consteval Cells<4000> screen(const std::string_view (&glyphs)[R],
                             const std::string_view (&colours)[R], const Ink (&legend)[K],
                             char plain, char rest) {
  return draw(glyphs, colours, R, legend, plain, rest);
}

// A full screen of blanks in the attribute of letter `rest`.
template <std::size_t K>
consteval Cells<4000> blank_screen(const Ink (&legend)[K], char rest) {
  return draw(nullptr, nullptr, 0, legend, rest, rest);
}

}  // namespace zok::art
