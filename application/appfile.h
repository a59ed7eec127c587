// The application file: its name, its opening over a final Ctrl-Z, its sections, written each
// in one piece, and the applicant told at once when the disk will not take them.
#pragma once

#include <cstddef>

#include "common/program.h"
#include "files/appendfile.h"

namespace zok {

// The open application file (f.fd -1 when none is open).
extern files::AppendFile f;
// Set once a file operation of the current application failed and the applicant was told;
// cleared when the next application opens its file. A run goes back to the menu on it.
extern int file_failed;

// ---- Layout ----------------------------------------------------------------------------------
// Every section is its heading, the separator, then its lines; each line format holds one "%s"
// that takes the answer unchanged.

// 79 bytes 0xC4, then "\r\n\r\n" (83 bytes).
extern const char separator[84];

extern const char general_heading[];  // "\r\nGeneral Info about Applicant\r\n"
extern const char cracker_heading[];  // "\r\n\r\nCracker Specifics...\r\n"
extern const char courier_heading[];  // "\r\n\r\nCourier Specifics...\r\n"
extern const char artist_heading[];   // "\r\n\r\nArtist Specifics...\r\n"
extern const char distro_heading[];   // "\r\n\r\nDistro Site Specifics...\r\n"
extern const char essay_heading[];    // "\r\n\r\nEssay Response...\r\n"

// The line formats of each section, in the file's order (answers handed over in this order).
// general: handle, pastalias, name, initials, age, city, dayph, eveph, comp, modem, years,
//          bbsname, bbsph, affil
extern const char* const general_lines[14];
// cracker: type, time, progs, exp, schooling, lang, fluent, recent, curr
extern const char* const cracker_lines[9];
// courier: pay, times, others
extern const char* const courier_lines[3];
// artist: years, type, time, which, size, schooling
extern const char* const artist_lines[6];
// distribution site: years, nodes, nets, distros, users, ldusers, aday, ldcalls, megsin,
//                    megsout, nup
extern const char* const distro_lines[11];

// Room for the longest section (answers of at most 80 characters).
constexpr int kSectionMax = 2048;

// Forms heading, separator and the `n` lines (`lines`[k] filled with `answers`[k]) into `out`.
// The length formed, or -1 when it does not fit in `cap` bytes.
int format_section(char* out, int cap, const char* heading, const char* const* lines,
                   const char* const* answers, int n);

// ---- The file --------------------------------------------------------------------------------

// Forms the name from `initials` and `ext` ("_" in the place of a first initial "." or "-", so
// that no name is hidden or read as an option), opens the file and positions it for writing.
// Only a regular file is taken: a symbolic link, a FIFO, a device or a directory under the name
// is refused as "not a regular file". False when that failed; the applicant has then been told
// and has pressed a key.
bool open_app_file(const char* initials, const char* ext);
// Appends `len` bytes as one whole section. False when it failed (nothing of it stays in the
// file, which is closed, f.fd -1, and removed when this run created it and no section of the
// run reached it); the applicant has then been told and has pressed a key.
bool write_section(const char* bytes, size_t len);
// format_section, then write_section: one whole section from its table and answers.
bool write_lines(const char* heading, const char* const* lines, const char* const* answers, int n);
// Closes the file if it is open, reporting nothing (for the end of a run that failed).
void drop_app_file();

}  // namespace zok
