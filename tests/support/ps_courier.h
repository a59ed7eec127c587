// The PS courier application: a courier applicant with the initials PS and no board, whose
// application file PS-ZOKAP.CUR is 874 bytes (general section 452, courier section 216, essay
// section 206). The file is test data (tests/data/PS-ZOKAP.CUR); the keys that type it in are
// here.
#pragma once

#include <span>
#include <string>

namespace zt {

// One question and the keys that answer it.
struct Answer {
  const char* prompt;  // a part of the question as the screen shows it
  const char* keys;    // what the applicant types
};

// The general questions: the evening number and the affiliations left empty, N to the board
// question, the initials typed in lower case.
inline constexpr Answer kPsGeneralAnswers[] = {
    {"Please Enter the handle you currently go by:", "Quiet Fox\r"},
    {"Please Enter and previous alias' you went by before:", "Foxling\r"},
    {"Please Enter your REAL first and last name", "Pat Sample\r"},
    {"Please Enter two initials", "ps\r"},
    {"Please Enter your current age:", "19\r"},
    {"Please Enter your City, State:", "Elmwood, OH\r"},
    {"Please Enter your daytime phone number:", "555-0147\r"},
    {"Please Enter your evening phone number(Enter=Same):", "\r"},
    {"What type of computer system are you using:", "386DX-33, 4 megs\r"},
    {"What brand and speed modem is your modem:", "14.4k v.32bis\r"},
    {"How many years have you been BBSing:", "4\r"},
    {"Are you currently a SysOp of a BBS [Y/N]", "n"},
    {"Please Enter any and all current group affiliations:", "\r"},
};
// The courier questions: Y, N, then the other groups.
inline constexpr Answer kPsCourierAnswers[] = {
    {"Are you willing to pay for long distance calls? [Y/N]", "y"},
    {"Are you willing to call out four times a week? [Y/N]", "n"},
    {"List any other groups that you courier for:", "Nothing at the moment\r"},
};
// The essay: two lines and the empty line that ends it.
inline constexpr Answer kPsEssayAnswers[] = {
    {"On the lines below explain why you want to join ZoK:",
     "I have a fast modem and call out every night.\r"
     "I want to move releases for a group that matters.\r\r"},
};

// The three parts of the answers in the order they are asked: the general questions, the
// courier's, the essay.
inline constexpr std::span<const Answer> kPsAnswerParts[] = {kPsGeneralAnswers, kPsCourierAnswers,
                                                             kPsEssayAnswers};

// The keys of `answers`, one after the other.
std::string keys_of(std::span<const Answer> answers);

// The application file the PS courier application must leave, and its sections.
struct PsCourier {
  std::string file;                     // tests/data/PS-ZOKAP.CUR as it stands
  std::string general, courier, essay;  // the file cut at bytes 452 and 452 + 216
  std::string general_keys, courier_keys, essay_keys;
};

// Read once from the test data; throws when the file cannot be read.
const PsCourier& ps_courier();

// The keys of the PS courier application from the start to the end (as a terminal sends them:
// the arrows as ESC [ B and ESC [ A), with `g` typed at every place keys are read as well: the
// opening's press-Enter prompt, the menu, the introduction's prompts, the first answer, the
// yes/no question of the general questions (where any key but Y is no) and the kind's, the
// essay, the closing text's prompt, the menu again. With `g` empty, the application itself.
std::string ps_keys_with(const std::string& g);

}  // namespace zt
