// The sections of an application file as the program must write them: headings, rule and the
// labelled lines of every section, written out here, not taken from the program.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zt {

// The rule under every heading: 79 single horizontal lines of the PC character set.
inline const std::string kRule(79, '\xC4');

// The headings as the file holds them: the blank lines before the heading, the heading and
// its line end.
inline constexpr std::string_view kGeneralHeading = "\r\nGeneral Info about Applicant\r\n";
inline constexpr std::string_view kCrackerHeading = "\r\n\r\nCracker Specifics...\r\n";
inline constexpr std::string_view kCourierHeading = "\r\n\r\nCourier Specifics...\r\n";
inline constexpr std::string_view kArtistHeading = "\r\n\r\nArtist Specifics...\r\n";
inline constexpr std::string_view kDistroHeading = "\r\n\r\nDistro Site Specifics...\r\n";
inline constexpr std::string_view kEssayHeading = "\r\n\r\nEssay Response...\r\n";

// A section: the heading, the rule, a blank line, then `lines` ("label answer"), the rule and
// every line ended by CR LF.
std::string section(std::string_view heading, const std::vector<std::string>& lines);

// One labelled line of a section: its label and what the answer after it may be.
struct Field {
  enum Kind {
    kText,        // anything within the limit
    kYesNo,       // "Yeah" or "Nope"
    kInitials,    // exactly two characters
    kNeverEmpty,  // at least one character
  };
  const char* label;
  int limit;  // most characters of the answer
  Kind kind = kText;
};

struct Layout {
  std::string_view heading;
  std::vector<Field> fields;
};

// The general section, and each kind's own section with the extension of its file.
extern const Layout kGeneralLayout;
struct KindLayout {
  const char* ext;
  Layout layout;
};
extern const KindLayout kKindLayouts[4];  // cracker, courier, artist, distribution site

// The section of `layout` with these answers, one for each of its lines in order.
std::string section(const Layout& layout, const std::vector<std::string>& answers);

// `section` with the answers of some lines replaced: each pair is the label the line starts
// with and the answer that takes the place of the one there.
std::string with_answers(std::string section,
                         const std::vector<std::pair<std::string, std::string>>& answers);

}  // namespace zt
