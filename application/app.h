// The application runs and their question sets.
#pragma once

namespace zok {

// The titles of the four kinds, then a null entry.
extern const char* const applications[5];
// The signature under every introduction and closing text.
extern const char fromline[18];

// Introduction and closing texts, each a null-ended table of screen lines.
extern const char* const cracker_appl[];
extern const char* const courier_appl[];
extern const char* const artist_appl[];
extern const char* const distro_appl[];
extern const char* const cracker_done[];
extern const char* const courier_done[];
extern const char* const artist_done[];
extern const char* const distro_done[];

// General questions for kind `i` (1-4); opens the application file and writes its general
// section. Returns with the file open, or with file_failed set when the file failed and the
// applicant was told.
void basic_info(int i);
// Each kind's own questions and section.
void cracker_spec();
void courier_spec();
void artist_spec();
void distro_spec();

// One whole application of each kind, from introduction to closing text; clear done3.
void cracker_app();
void courier_app();
void artist_app();
void distro_app();

}  // namespace zok
