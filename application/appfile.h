// The application file: its name, its opening over a final Ctrl-Z, its sections, written each
// in one piece, and the applicant told at once when the disk will not take them.
#pragma once

#include <cstddef>

namespace zok {

// The open application file, or -1.
extern int f;

// Forms the name from `initials` and `ext`, opens the file and positions it for writing.
// False when that failed; the applicant has then been told and has pressed a key.
bool open_app_file(const char* initials, const char* ext);
// Appends `len` bytes as one whole section. False when it failed (nothing of it stays in the
// file); the applicant has then been told and has pressed a key.
bool write_section(const char* bytes, size_t len);
// Writes the essay section of `n` lines (each at most 77 characters) and closes the file.
// False as write_section.
bool essay_section(const char (*lines)[81], int n);
// Closes the file if it is open, reporting nothing (for the end of a run that failed).
void drop_app_file();

}  // namespace zok
