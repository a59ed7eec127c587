/*
 * Builds the expected text of an application file's sections from tables of labels. A caller pairs
 * a Layout with its answers through section(), which joins them into lines and adds heading and
 * rule, and can then swap single answers with with_answers(). The tables also carry each answer's
 * limit and kind, which the functions here do not check.
 */
#include "support/sections.h"

#include <stdexcept>

namespace zt {

std::string section(std::string_view heading, const std::vector<std::string>& lines) {
  std::string s = std::string(heading) + kRule + "\r\n\r\n";
  for (const std::string& l : lines) s += l + "\r\n";
  return s;
}

std::string section(const Layout& layout, const std::vector<std::string>& answers) {
  if (answers.size() != layout.fields.size()) throw std::invalid_argument("one answer a line");
  std::vector<std::string> lines;
  // Answers are matched to labels by position alone, and the label brings its own trailing space:
  // "Age: " and "19" give "Age: 19".
  for (size_t k = 0; k < answers.size(); ++k) lines.push_back(layout.fields[k].label + answers[k]);
  return section(layout.heading, lines);
}

std::string with_answers(std::string section,
                         const std::vector<std::pair<std::string, std::string>>& answers) {
  for (const auto& [label, answer] : answers) {
    // The CR LF in front ties the label to the start of a line, so the same words inside an answer
    // do not match.
    size_t at = section.find("\r\n" + label);
    if (at == std::string::npos) throw std::invalid_argument("no line " + label);
    at += 2 + label.size();
    // The old answer runs up to the next CR LF, so the new one may be longer or shorter, and a
    // later pair searches the text as already changed.
    section.replace(at, section.find("\r\n", at) - at, answer);
  }
  return section;
}

// The order of the fields is the order of the lines in the file. The vector is filled at program
// start, so static initialisers in other files cannot count on it.
const Layout kGeneralLayout = {kGeneralHeading,
                               {{"Current Handle: ", 80},
                                {"Past Alias': ", 80},
                                {"Real Name: ", 80},
                                {"Initials: ", 2, Field::kInitials},
                                {"Age: ", 2},
                                {"City and State: ", 80},
                                {"Daytime Phone Number: ", 14},
                                {"Evening Phone Number: ", 14},
                                {"Computer type: ", 80},
                                {"Modem type/speed: ", 80},
                                {"Years BBSing: ", 2},
                                {"Name of BBS: ", 80},
                                {"BBS Main Phone Line: ", 14},
                                {"Affiliations: ", 80, Field::kNeverEmpty}}};

// with_answers() finds lines by these labels byte for byte, so their spelling, dots and trailing
// space all count.
const KindLayout kKindLayouts[4] = {
    {"CRK",
     {kCrackerHeading,
      {{"Type of Programs....... ", 80},
       {"Usual time to Crack.... ", 80},
       {"Programs Cracked....... ", 79},
       {"Years Experience....... ", 2},
       {"Programming Classes.... ", 4, Field::kYesNo},
       {"Languages Known........ ", 79},
       {"Languages Fluent in.... ", 79},
       {"Two Most Recnt Cracks.. ", 80},
       {"Currently Working on... ", 79}}}},
    {"CUR",
     {kCourierHeading,
      {{"Willing to Pay Ph Bill. ", 4, Field::kYesNo},
       {"Call out every 4 days.. ", 4, Field::kYesNo},
       {"Other Groups........... ", 79}}}},
    {"ART",
     {kArtistHeading,
      {{"Years as Comp Artist... ", 79},
       {"Applications Used...... ", 79},
       {"Avg. Time Per Artpiece. ", 79},
       {"Still or Animated...... ", 79},
       {"Size of Largest Peice.. ", 79},
       {"Past Education if Art.. ", 4, Field::kYesNo}}}},
    {"DIS",
     {kDistroHeading,
      {{"How long System running ", 79},
       {"Nodes.................. ", 79},
       {"Nets................... ", 79},
       {"Afilliations........... ", 79},
       {"Total Users............ ", 79},
       {"LD Users............... ", 79},
       {"Avg. Calls a Day....... ", 79},
       {"Avg. LD Calls a Day.... ", 79},
       {"Megs Received a week... ", 79},
       {"Megs Sent out a week... ", 79},
       {"NUP.................... ", 79}}}},
};

}  // namespace zt
