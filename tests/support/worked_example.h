// The worked example: a courier applicant with the initials PS and no board, whose application
// file is 874 bytes (general section 452, courier section 216, essay section 206), and the keys
// that type it in.
#pragma once

#include <initializer_list>
#include <string>

namespace zt {

// Lines, each ended by CR LF.
inline std::string crlf_lines(std::initializer_list<std::string> ls) {
  std::string s;
  for (const std::string& l : ls) s += l + "\r\n";
  return s;
}

inline const std::string kRule(79, '\xC4');

inline const std::string kGeneral = crlf_lines({
    "",
    "General Info about Applicant",
    kRule,
    "",
    "Current Handle: Quiet Fox",
    "Past Alias': Foxling",
    "Real Name: Pat Sample",
    "Initials: PS",
    "Age: 19",
    "City and State: Elmwood, OH",
    "Daytime Phone Number: 555-0147",
    "Evening Phone Number: 555-0147",
    "Computer type: 386DX-33, 4 megs",
    "Modem type/speed: 14.4k v.32bis",
    "Years BBSing: 4",
    "Name of BBS: None",
    "BBS Main Phone Line: None",
    "Affiliations: None",
});
inline const std::string kCourier = crlf_lines({
    "",
    "",
    "Courier Specifics...",
    kRule,
    "",
    "Willing to Pay Ph Bill. Yeah",
    "Call out every 4 days.. Nope",
    "Other Groups........... Nothing at the moment",
});
inline const std::string kEssay = crlf_lines({
    "",
    "",
    "Essay Response...",
    kRule,
    "",
    "I have a fast modem and call out every night.",
    "I want to move releases for a group that matters.",
    "",
});
inline const std::string kApplication = kGeneral + kCourier + kEssay;

// The general questions answered as above (the evening number and the affiliations left empty,
// N to the board question).
inline const std::string kGeneralKeys =
    "Quiet Fox\rFoxling\rPat Sample\rPS\r19\rElmwood, OH\r555-0147\r\r386DX-33, 4 megs\r"
    "14.4k v.32bis\r4\rn\r";
// The courier questions: Y, N, then the other groups.
inline const std::string kCourierKeys = "ynNothing at the moment\r";
// The essay: two lines and the empty line that ends it.
inline const std::string kEssayKeys =
    "I have a fast modem and call out every night.\r"
    "I want to move releases for a group that matters.\r\r";

}  // namespace zt
