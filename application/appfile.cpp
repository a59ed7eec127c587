// The application file: opened over a final Ctrl-Z, locked while a run owns it, written one
// whole section at a time, and every failure told to the applicant at once.
#include "application/appfile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "console/conio.h"
#include "files/appendfile.h"
#include "screens/effects.h"
#include "screens/plain.h"
#include "text/filename.h"

namespace zok {

files::AppendFile f;
int file_failed;

/* ---- Layout ------------------------------------------------------------------------------ */

#define ZOK_RULE16 "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
const char separator[84] = ZOK_RULE16 ZOK_RULE16 ZOK_RULE16 ZOK_RULE16
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\r\n\r\n";
#undef ZOK_RULE16

const char general_heading[] = "\r\nGeneral Info about Applicant\r\n";
const char cracker_heading[] = "\r\n\r\nCracker Specifics...\r\n";
const char courier_heading[] = "\r\n\r\nCourier Specifics...\r\n";
const char artist_heading[] = "\r\n\r\nArtist Specifics...\r\n";
const char distro_heading[] = "\r\n\r\nDistro Site Specifics...\r\n";
const char essay_heading[] = "\r\n\r\nEssay Response...\r\n";

const char* const general_lines[14] = {
    "Current Handle: %s\r\n",
    "Past Alias': %s\r\n",
    "Real Name: %s\r\n",
    "Initials: %s\r\n",
    "Age: %s\r\n",
    "City and State: %s\r\n",
    "Daytime Phone Number: %s\r\n",
    "Evening Phone Number: %s\r\n",
    "Computer type: %s\r\n",
    "Modem type/speed: %s\r\n",
    "Years BBSing: %s\r\n",
    "Name of BBS: %s\r\n",
    "BBS Main Phone Line: %s\r\n",
    "Affiliations: %s\r\n",
};

const char* const cracker_lines[9] = {
    "Type of Programs....... %s\r\n", "Usual time to Crack.... %s\r\n",
    "Programs Cracked....... %s\r\n", "Years Experience....... %s\r\n",
    "Programming Classes.... %s\r\n", "Languages Known........ %s\r\n",
    "Languages Fluent in.... %s\r\n", "Two Most Recnt Cracks.. %s\r\n",
    "Currently Working on... %s\r\n",
};

const char* const courier_lines[3] = {
    "Willing to Pay Ph Bill. %s\r\n",
    "Call out every 4 days.. %s\r\n",
    "Other Groups........... %s\r\n",
};

const char* const artist_lines[6] = {
    "Years as Comp Artist... %s\r\n", "Applications Used...... %s\r\n",
    "Avg. Time Per Artpiece. %s\r\n", "Still or Animated...... %s\r\n",
    "Size of Largest Peice.. %s\r\n", "Past Education if Art.. %s\r\n",
};

const char* const distro_lines[11] = {
    "How long System running %s\r\n", "Nodes.................. %s\r\n",
    "Nets................... %s\r\n", "Afilliations........... %s\r\n",
    "Total Users............ %s\r\n", "LD Users............... %s\r\n",
    "Avg. Calls a Day....... %s\r\n", "Avg. LD Calls a Day.... %s\r\n",
    "Megs Received a week... %s\r\n", "Megs Sent out a week... %s\r\n",
    "NUP.................... %s\r\n",
};

int format_section(char* out, int cap, const char* heading, const char* const* lines,
                   const char* const* answers, int n) {
  int len = std::snprintf(out, cap, "%s%s", heading, separator);
  if (len < 0 || len >= cap) return -1;
  for (int k = 0; k < n; ++k) {
    int m = std::snprintf(out + len, cap - len, lines[k], answers[k]);
    if (m < 0 || m >= cap - len) return -1;
    len += m;
  }
  return len;
}

/* ---- Telling the applicant ----------------------------------------------------------------- */

namespace {

char filename[13];  // the name in the PC character set, for the screen
char fsname[64];    // the same name in the locale's encoding, for the file system
int sections;       // sections this run has written into the open file

constexpr int kMessageRow = 12;  // blank on the question screen; the essay heading otherwise
constexpr int kPromptRow = 13;
constexpr int kMessageColor = 12;  // light red on black
constexpr int kBlank = 15;         // the attribute of the question screen's empty rows

// Writes `msg` centred on the message row, wiped first.
void show_message(const char* msg) {
  textattr(kBlank);
  gotoxy(1, kMessageRow);
  clreol();
  int x = (80 - static_cast<int>(std::strlen(msg))) / 2;
  textattr(kMessageColor);
  outxy(x < 1 ? 1 : x, kMessageRow, msg);
  if (plain_mode()) say_words(msg);
}

// Tells the applicant that the file could not be `what` ("open", "save") and why, and waits for
// a key at the press-Enter prompt under it.
void tell(const char* what, int err) {
  file_failed = 1;
  char msg[81];
  const char* reason = err == files::kNotRegular ? "not a regular file" : std::strerror(err);
  std::snprintf(msg, sizeof msg, "Could not %s %s: %s", what, filename, reason);
  show_message(msg);
  textattr(kBlank);
  gotoxy(1, kPromptRow);
  clreol();
  pausescr(kPromptRow);
}

// The file cannot go on: closed, the reason told. A file this run created and could not write
// its first section into is removed again, so that a failed application leaves nothing behind.
void fail(const char* what, int err) {
  if (sections == 0) files::remove_created(f, fsname);
  drop_app_file();
  tell(what, err);
}

// Takes the lock on f, waiting while another run holds it, with the applicant told so; Escape
// leaves the program, other keys are passed over.
void lock_app_file() {
  bool told = false;
  int x = wherex(), y = wherey();
  for (;;) {
    // Taken, or a file system without locks: go on unlocked rather than refuse the application.
    if (files::try_lock(f) != EWOULDBLOCK) break;
    if (!told) {
      char msg[81];
      std::snprintf(msg, sizeof msg, "%s is in use by another application; waiting... [ESC] - Quit",
                    filename);
      show_message(msg);
      told = true;
    }
    while (kbhit()) {
      int c = getch();
      if (c == 0) {
        getch();  // the scan code of a key without a character
      } else if (c == kEscape) {
        drop_app_file();
        chickened_out();
      }
    }
    delay(250);
  }
  if (told) {
    textattr(kBlank);
    gotoxy(1, kMessageRow);
    clreol();
    gotoxy(x, y);
  }
}

}  // namespace

/* ---- The file ---------------------------------------------------------------------------- */

bool open_app_file(const char* initials, const char* ext) {
  drop_app_file();
  file_failed = 0;
  sections = 0;
  std::snprintf(filename, sizeof filename, "%s-ZOKAP.%s", initials, ext);
  // A name that begins with "." is hidden from ls and from the shell's "*", and one that begins
  // with "-" reads as an option to the sysop's tools (cat *, grep -l ... *): such an initial
  // stands as "_" in the name, as typed in the file.
  if (filename[0] == '.' || filename[0] == '-') filename[0] = '_';
  if (!text::pc_to_locale(filename, fsname, sizeof fsname)) {
    tell("open", ENAMETOOLONG);
    return false;
  }
  if (int err = files::open_file(fsname, f)) {
    tell("open", err);
    return false;
  }
  lock_app_file();
  if (int err = files::seek_end(f)) {
    fail("open", err);
    return false;
  }
  return true;
}

bool write_section(const char* bytes, size_t len) {
  if (f.fd < 0) return false;
  if (int err = files::append(f, bytes, len)) {
    fail("save", err);
    return false;
  }
  ++sections;
  return true;
}

bool write_lines(const char* heading, const char* const* lines, const char* const* answers, int n) {
  char buf[kSectionMax];
  int len = format_section(buf, sizeof buf, heading, lines, answers, n);
  if (len < 0) {
    fail("save", ENOBUFS);
    return false;
  }
  return write_section(buf, static_cast<size_t>(len));
}

// Declared in common/program.h, for the essay: its lines as the last section, then the close;
// false as write_section, or when the close failed (told as well).
bool essay_section(const char (*lines)[81], int n) {
  static const char* const kEssayLines[10] = {
      "%s\r\n", "%s\r\n", "%s\r\n", "%s\r\n", "%s\r\n",
      "%s\r\n", "%s\r\n", "%s\r\n", "%s\r\n", "%s\r\n",
  };
  const char* answers[10];
  if (n > 10) n = 10;
  for (int k = 0; k < n; ++k) answers[k] = lines[k];
  if (!write_lines(essay_heading, kEssayLines, answers, n)) return false;
  if (int err = files::close_file(f)) {
    tell("save", err);
    return false;
  }
  return true;
}

void drop_app_file() {
  // Every section in it was made durable when written, or the applicant was told: a close
  // that fails loses nothing more.
  files::close_file(f);
}

}  // namespace zok
