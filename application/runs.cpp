// One whole application of each kind: the introduction on the main screen's middle band, the
// general questions, the kind's own questions, the essay and the closing text, then back to
// the menu.
#include "application/app.h"
#include "application/appfile.h"
#include "common/program.h"
#include "console/conio.h"
#include "entry/entry.h"
#include "screens/effects.h"
#include "screens/images.h"
#include "screens/plain.h"

namespace zok {

/* ---- Texts --------------------------------------------------------------------------------- */
// One screen line each, written from column 5; tab stops every eight columns from there. The
// headquarters board, The Brass Kettle, answers at 1-555-313-8772.

const char* const applications[5] = {
    "Cracker Application",
    "Courier Application",
    "Artist Application",
    "Distrobution Site Application",
    nullptr,
};

const char fromline[18] = "-ZoK Senior Staff";

const char* const cracker_appl[] = {
    "  \tThank you for choosing ZoK! At current, our cracker staff has ",
    "dipped to the low side. However, this does not mean that applications ",
    "will be reviewed with aloofness. After the staff has reviewed your ",
    "application, you will be informed of how you did. If you did not ",
    "qualify, reasons will stated.",
    "\tBe sure that you answer *ALL* the questions *COMPLETELY*. This",
    "will help insure that your application does not get thrown out. Thanks",
    "again for choosing ZoK!",
    nullptr,
};

const char* const courier_appl[] = {
    "\tSo you wanna be a courier for ZoK eh? Moving files around",
    "doesn't sound like a real tuff job, and then you also get the",
    "status of joining a group like us. Being a courier will take a lot of",
    "devotion.",
    "\tIf you've never couriered before, expect a larger than normal",
    "phone bill. As far as what's required... A high speed modem of 14.4k",
    "or higher is highly recommended. You must be willing to call out every",
    "other day to the boards you are assigned to.",
    "\tIf you still feel that after all this shit, you think you got",
    "what it takes to be a ZoK courier, then we applaud you. Feel out the",
    "questions *COMPLETELY*.",
    "\tAfter the staff has reviwed your answers, they will inform you",
    "of whether or not you made it. This process should take 5-10 days.",
    "Thanks for choosing ZoK!",
    nullptr,
};

const char* const artist_appl[] = {
    "        Our artist staff has been pulling double shifts lately, and it",
    "shows: Ash Grove swears he dreams in 16 colors now, and the rest of the",
    "crew has not seen daylight since the last logo pack went out. Help!",
    "\tWe are currently looking for ANSi/RiP/VGA artists that are",
    "willing to make drawings exclusively for ZoK. This does not mean that",
    "you may not belong to another group specializing in graphics. We also ",
    "frown on drawings that are taken from other artists, or that use those",
    "damn cheesy GIF2ANSI programs(as if). Originality is an extreme plus,",
    "and it'd help if you were naturally artistic.",
    "\tIf you think you got what it takes to be part of the ZoK",
    "artists team, then fill out the following questions. Thanks for",
    "choosing ZoK!",
    nullptr,
};

const char* const distro_appl[] = {
    "        Distro sites benefit both us and you. However, for this to",
    "happen successfully, you'll have to have some badass board that in",
    "which you as the SysOp have a good repute with your users.",
    "\tDistro sites should not strictly limit the access that our",
    "files, but keeping them within the scene.",
    nullptr,
};

const char* const cracker_done[] = {
    "\tThanks for completing those questions. Now, there's only one",
    "more step. Zip up a portfolio of your past work along with your",
    "application, and upload it to \"The Brass Kettle\" at 1-555-313-8772.",
    "Included in your portfolio should be all the cracks that you have",
    "either done by yourself, or have worked on with a team of people.",
    "\tThanks again for taking the time to fill out this application,",
    "and for choosing ZoK!",
    nullptr,
};

const char* const courier_done[] = {
    "\tUpload this file, <initials>-ZOKAP.CUR, to \"The Brass Kettle\"",
    "Address the file to Mad Clocker, or to Rusty Nailgun. If you'd like to",
    "obtain for info on how the ZoK couriering system works, leave mail to",
    "Rusty Nailgun on your closest ZoK member board. After reviewing your",
    "application, one our staff shall get in touch with you.",
    "\tThanks for chooisng ZoK!",
    "\t\t\t\t\t  TBK - 555-313-8772",
    nullptr,
};

const char* const artist_done[] = {
    "\tOnly one more step to this process. Include this file,",
    "<initials>-ZOKAP.ART, to a zip file full of your work. Include a",
    "minimum of 3 pieces of your artwork for the format that you wish to do",
    "your work in.\tUpload the file to \"The Brass Kettle\", and address the file",
    "to Ash Grove. A staff member shall be in touch with you shortly after",
    "determining your worthiness. Thanks for choosing ZoK!",
    nullptr,
};

const char* const distro_done[] = {
    "        Upload this file, <initials>-ZOKAP.DIS, to \"The Brass Kettle\"",
    "at 1-555-313-8772. Address the to Velvet Thunderbox. Chances are if",
    "there's already a ZoK distro site in your area, your application will",
    "be turned down. Don't let that stop you from applying. It all depends",
    "on how dense the area is of users and systems. And, thanks for",
    "choosing ZoK!",
    nullptr,
};

namespace {

/* ---- Paging -------------------------------------------------------------------------------- */

// How a text is laid out: where each page starts, how many lines it takes, where its prompt
// goes, and how the page is wiped.
struct Layout {
  int first_row, first_lines;  // the first page
  int later_row, later_lines;  // every page after it
  int prompt_row;              // the press-Enter prompt of a full page
  void (*wipe)();              // wipes the text's area
};

constexpr int kTextColumn = 5;
constexpr int kSignatureColumn = 50;

// The middle band of the main screen, rows 4-15, blank white on black.
void wipe_band() {
  puttext(1, 4, 80, 15, CLEARSCR);
}

// The whole screen, in the current text colour.
void wipe_screen() {
  clrscr();
}

constexpr Layout kIntroduction = {4, 10, 4, 11, 15, wipe_band};
constexpr Layout kClosing = {3, 21, 2, 22, 25, wipe_screen};

// Writes `text` a page at a time with a prompt after every full page, then the signature one
// row below the row the next line would take (the plain mode says each page as paragraphs
// before its prompt, the signature after the last). Returns the signature's row.
int page_text(const char* const* text, const Layout& l) {
  l.wipe();
  int row = l.first_row, room = l.first_lines;
  int page = 0;  // the first line of the page
  bool plain = plain_mode();
  if (plain) {
    end_said_line();
    say("\r\n");
  }
  gotoxy(kTextColumn, row);
  for (int i = 0; text[i]; ++i) {
    gotoxy(kTextColumn, wherey());
    puts(text[i]);
    if (--room == 0) {
      if (plain) say_paragraphs(text, page, i + 1);
      page = i + 1;
      pausescr(l.prompt_row);
      l.wipe();
      row = l.later_row;
      room = l.later_lines;
      gotoxy(kTextColumn, row);
    }
  }
  int sig = wherey() + 1;
  gotoxy(kSignatureColumn, sig);
  puts(fromline);
  if (plain) {
    int end = page;
    while (text[end]) ++end;
    say_paragraphs(text, page, end);
    say_words(fromline);
  }
  return sig;
}

/* ---- The run ------------------------------------------------------------------------------- */

// What differs between the four kinds.
struct Kind {
  int code;  // the menu entry, for basic_info
  const char* const* intro;
  void (*questions)();
  const char* const* closing;
};

const Kind kKinds[4] = {
    {1, cracker_appl, cracker_spec, cracker_done},
    {2, courier_appl, courier_spec, courier_done},
    {3, artist_appl, artist_spec, artist_done},
    {4, distro_appl, distro_spec, distro_done},
};

// One application of kind `k`. A file that failed has been told to the applicant by the file
// code; the run then ends at once, without the rest of the questions or the closing text.
void run(const Kind& k) {
  page_text(k.intro, kIntroduction);
  pausescr(kIntroduction.prompt_row);

  basic_info(k.code);
  if (!file_failed) k.questions();
  if (!file_failed) essay_questions();
  if (!file_failed) {
    int sig = page_text(k.closing, kClosing);
    pausescr(sig + 3);
  }
  done3 = 0;
}

}  // namespace

void cracker_app() {
  run(kKinds[0]);
}
void courier_app() {
  run(kKinds[1]);
}
void artist_app() {
  run(kKinds[2]);
}
void distro_app() {
  run(kKinds[3]);
}

}  // namespace zok
