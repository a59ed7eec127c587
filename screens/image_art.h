// Screen images drawn as text. An image is written as rows of 80 glyphs (UTF-8 in the
// source) with a parallel row of 80 colour letters; at compile time the glyphs become codes of
// the PC character set and the letters attribute bytes, giving the cells that puttext copies.
// Nothing here runs when the program runs.
#pragma once

#include <cstddef>
#include <string_view>

namespace zok::art {

/* ---- The PC character set ------------------------------------------------------------------ */

// Codes 128-255 of the PC character set, as the glyphs they show. Codes 32-126 are ASCII.
inline constexpr char32_t kUpperHalf[] =
    U"ÇüéâäàåçêëèïîìÄÅ"
    U"ÉæÆôöòûùÿÖÜ¢£¥₧ƒ"
    U"áíóúñÑªº¿⌐¬½¼¡«»"
    U"░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"
    U"└┴┬├─┼╞╟╚╔╩╦╠═╬╧"
    U"╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
    U"αßΓπΣσµτΦΘΩδ∞φε∩"
    U"≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0";
static_assert(sizeof kUpperHalf / sizeof kUpperHalf[0] == 128 + 1, "128 glyphs");

/* ---- Faults in the art ------------------------------------------------------------------------
 */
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

// The next code point of `s` from `i`, which moves past it.
consteval char32_t next_glyph(std::string_view s, std::size_t& i) {
  unsigned char lead = static_cast<unsigned char>(s[i++]);
  if (lead < 0x80) return lead;
  int more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
  if (more == 0) source_text_is_not_utf8();
  char32_t g = lead & (0x3F >> more);
  for (; more > 0; --more) {
    if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80)
      source_text_is_not_utf8();
    g = g << 6 | (static_cast<unsigned char>(s[i++]) & 0x3F);
  }
  return g;
}

// The PC character code of glyph `g`.
consteval unsigned char pc_code(char32_t g) {
  if (g >= 32 && g < 127) return static_cast<unsigned char>(g);
  for (int k = 0; k < 128; ++k) {
    if (kUpperHalf[k] == g) return static_cast<unsigned char>(128 + k);
  }
  glyph_is_not_in_the_pc_character_set();
  return 0;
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
      out.bytes[n++] = pc_code(next_glyph(text, i));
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

// The initializer of a plain array from the bytes of a Cells value `a`: `a`[n] to `a`[n + 999].
#define ZOK_ART_10(a, n) \
  a[n], a[n + 1], a[n + 2], a[n + 3], a[n + 4], a[n + 5], a[n + 6], a[n + 7], a[n + 8], a[n + 9]
#define ZOK_ART_100(a, n)                                                                         \
  ZOK_ART_10(a, n), ZOK_ART_10(a, n + 10), ZOK_ART_10(a, n + 20), ZOK_ART_10(a, n + 30),          \
      ZOK_ART_10(a, n + 40), ZOK_ART_10(a, n + 50), ZOK_ART_10(a, n + 60), ZOK_ART_10(a, n + 70), \
      ZOK_ART_10(a, n + 80), ZOK_ART_10(a, n + 90)
#define ZOK_ART_1000(a, n)                                                                      \
  ZOK_ART_100(a, n), ZOK_ART_100(a, n + 100), ZOK_ART_100(a, n + 200), ZOK_ART_100(a, n + 300), \
      ZOK_ART_100(a, n + 400), ZOK_ART_100(a, n + 500), ZOK_ART_100(a, n + 600),                \
      ZOK_ART_100(a, n + 700), ZOK_ART_100(a, n + 800), ZOK_ART_100(a, n + 900)
// All 4000 bytes of a full screen.
#define ZOK_ART_SCREEN(a) \
  ZOK_ART_1000(a, 0), ZOK_ART_1000(a, 1000), ZOK_ART_1000(a, 2000), ZOK_ART_1000(a, 3000)
