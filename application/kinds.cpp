// Each kind's own questions, asked on the question screen the general questions left, and
// the kind's section of the application file, written in one piece.
#include <cstring>

#include "application/app.h"
#include "application/appfile.h"
#include "common/program.h"
#include "console/conio.h"
#include "entry/entry.h"

namespace zok {

namespace {

/* ---- Question forms ------------------------------------------------------------------------ */

// The prompt on row 8, then Y or N (either case) read unechoed; every other code, 0 and the
// scan code behind it included, is passed over. The word goes behind the prompt in the colours
// already there; the field keeps "Yeah" or "Nope".
void yesno(const char* prompt, char* field) {
  qprn(prompt);
  if (plain_mode()) say_yes_no();
  for (;;) {
    int ch = upcase(getch());
    if (ch == 'Y') {
      answer_word("Yeah");
      std::strcpy(field, "Yeah");
      return;
    }
    if (ch == 'N') {
      answer_word("Nay");
      std::strcpy(field, "Nope");
      return;
    }
  }
}

// The prompt on row 8, then the answer typed on row 10 with an asterisk shown for every
// character; the field keeps the characters as typed.
void masked(const char* prompt, char* field) {
  qprn(prompt);
  gotoxy(1, kAnswerRow);
  clreol();
  textcolor(kAnswerColor);
  input1(field, 79, 2, 1);
}

}  // namespace

/* ---- Cracker and courier ------------------------------------------------------------------- */

void cracker_spec() {
  char type[81] = "", time[81] = "", progs[81] = "", exp[11] = "", lang[81] = "";
  char schooling[5] = "", fluent[81] = "", recent[81] = "", curr[81] = "";

  ask("What kind of programs are you more adept to cracking:", type, 80);
  ask("How long does it usually take you to crack a program:", time, 80);
  ask("List all programs that you have cracked or helped crack:", progs, 79);
  ask("How many years experience do you have at cracking:", exp, 2);
  ask("What languages can you program in:", lang, 79);
  yesno("Have you ever taken any programming classes? ", schooling);
  ask("What languages do you program in most fluently:", fluent, 79);
  ask("What are your two most recent cracks:", recent, 80);
  ask("What are you working on currently:", curr, 79);

  const char* const answers[9] = {type, time, progs, exp, schooling, lang, fluent, recent, curr};
  write_lines(cracker_heading, cracker_lines, answers, 9);
}

void courier_spec() {
  char pay[5] = "", times[5] = "", others[81] = "";

  yesno("Are you willing to pay for long distance calls? [Y/N] ", pay);
  yesno("Are you willing to call out four times a week? [Y/N] ", times);
  ask("List any other groups that you courier for:", others, 79);

  const char* const answers[3] = {pay, times, others};
  write_lines(courier_heading, courier_lines, answers, 3);
}

/* ---- Artist and distribution site ---------------------------------------------------------- */

void artist_spec() {
  char years[81] = "", type[81] = "", time[81] = "", which[81] = "", size[81] = "";
  char schooling[5] = "";

  ask("How long have you been doing artwork with a computer:", years, 79);
  ask("What programs do you use for your artwork:", type, 79);
  ask("How much time does it usually take you to produce your artwork:", time, 79);
  ask("Are you better at producing still or animated art:", which, 79);
  ask("What's the size of your largest pieces of ANSi or VGA:", size, 79);
  yesno("Have you ever taken any classes relating to art? [Y/N] ", schooling);

  const char* const answers[6] = {years, type, time, which, size, schooling};
  write_lines(artist_heading, artist_lines, answers, 6);
}

void distro_spec() {
  char years[81] = "", users[81] = "", ldusers[81] = "", ldcalls[81] = "", aday[81] = "";
  char nodes[81] = "", megsout[81] = "", megsin[81] = "", nets[81] = "", distros[81] = "";
  char nup[81] = "";

  ask("How long has your system been up:", years, 79);
  ask("How many local users do you have:", users, 79);
  ask("How many ld users do you have:", ldusers, 79);
  ask("On an average, how many ld calls do you get a day:", ldcalls, 79);
  ask("How many calls total do you receive a day:", aday, 79);
  ask("How many nodes is your system:", nodes, 79);
  ask("About how many megs a week does your system transfer OUT:", megsout, 79);
  ask("About how many megs a week does your system RECEIVE:", megsin, 79);
  ask("List all nets that your are currently a part of:", nets, 79);
  ask("What current affiliations does your board have(ie. distro sites, outpost etc):", distros,
      79);
  masked("What's your board's system password:", nup);

  const char* const answers[11] = {years, nodes,   nets,   distros, users, ldusers,
                                   aday,  ldcalls, megsin, megsout, nup};
  write_lines(distro_heading, distro_lines, answers, 11);
}

}  // namespace zok
