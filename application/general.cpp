// The general questions every applicant answers, and the general section of the file.
#include <cstdio>
#include <cstring>

#include "application/app.h"
#include "application/appfile.h"
#include "console/conio.h"
#include "entry/entry.h"
#include "screens/effects.h"
#include "screens/images.h"

namespace zok {

namespace {

// The file extension of each kind 1-4.
const char* const kExtensions[4] = {"CRK", "CUR", "ART", "DIS"};

const char kHandleQ[] = "Please Enter the handle you currently go by:";
const char kAliasQ[] = "Please Enter and previous alias' you went by before:";
const char kNameQ[] = "Please Enter your REAL first and last name";
const char kInitialsQ[] =
    "Please Enter two initials(this will help us identify your application): ";
const char kAgeQ[] = "Please Enter your current age:";
const char kCityQ[] = "Please Enter your City, State:";
const char kDayQ[] = "Please Enter your daytime phone number:";
const char kEveQ[] = "Please Enter your evening phone number(Enter=Same):";
const char kCompQ[] = "What type of computer system are you using:";
const char kModemQ[] = "What brand and speed modem is your modem:";
const char kYearsQ[] = "How many years have you been BBSing:";
const char kSysopQ[] = "Are you currently a SysOp of a BBS [Y/N] ";
const char kBbsNameQ[] = "Enter the name of your BBS:";
const char kBbsPhQ[] = "Enter the main line's phone number:";
const char kAffilQ[] = "Please Enter any and all current group affiliations:";
// What the plain mode says of the initials after their limit.
const char kInitialsHint[] = "both needed";

}  // namespace

void basic_info(int i) {
  char handle[81], pastalias[81], name[81], initials[3], age[4], city[81];
  char dayph[15], eveph[15], comp[81], modem[81], years[3];
  char bbsname[81], bbsph[15], affil[81], ext[4];

  puttext(1, 1, 80, 25, INFODATA);
  std::strcpy(ext, kExtensions[i - 1]);
  title(applications[i - 1], "\xFE", 5, 8, 6);

  ask(kHandleQ, handle, 80);
  ask(kAliasQ, pastalias, 80);
  ask(kNameQ, name, 80);

  // Two initials, and no "/": they name the file in the current directory. The plain mode
  // says the question again after an answer it does not take.
  qprn(kInitialsQ);
  plain_hint(kInitialsHint);
  for (;;) {
    gotoxy(1, kAnswerRow);
    clreol();
    textcolor(kAnswerColor);
    input1(initials, 2, 0, 1);
    if (std::strlen(initials) == 2 && !std::strchr(initials, '/')) break;
    plain_question(kInitialsQ, kInitialsHint);
  }

  ask(kAgeQ, age, 2);
  ask(kCityQ, city, 80);
  ask(kDayQ, dayph, 14);
  char same[40];  // the plain mode says what Enter alone gives: the daytime number
  std::snprintf(same, sizeof same, "Enter alone: %s", dayph);
  plain_hint(dayph[0] ? same : nullptr);
  ask(kEveQ, eveph, 14);
  if (!eveph[0]) std::strcpy(eveph, dayph);
  ask(kCompQ, comp, 80);
  ask(kModemQ, modem, 80);
  ask(kYearsQ, years, 2);

  // One key, no echo; the word goes behind the prompt in the colours already there. A key
  // without a character is a no by its 0, and is read whole: its scan code is typed nowhere.
  qprn(kSysopQ);
  if (plain_mode()) say_yes_no();
  int ch = getch();
  if (ch == 0) getch();
  if (ch == 'y' || ch == 'Y') {
    answer_word("Yeah");
    ask(kBbsNameQ, bbsname, 80);
    ask(kBbsPhQ, bbsph, 14);
  } else {
    answer_word("Nay");
    std::strcpy(bbsname, "None");
    std::strcpy(bbsph, "None");
  }

  plain_hint("Enter alone: None");
  ask(kAffilQ, affil, 80);
  if (!affil[0]) std::strcpy(affil, "None");

  textcolor(8);
  if (open_app_file(initials, ext)) {
    const char* const answers[14] = {handle, pastalias, name,  initials, age,     city,  dayph,
                                     eveph,  comp,      modem, years,    bbsname, bbsph, affil};
    write_lines(general_heading, general_lines, answers, 14);
  }
  textcolor(9);
}

}  // namespace zok
