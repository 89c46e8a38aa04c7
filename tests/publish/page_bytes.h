// Expected page bytes, spelt out byte by byte so that the page texts are not
// checked against the same converter that made them.
#pragma once

#include <string>

namespace pagebytes {

// Member A in 在室, Member B in 食事, stamp 20240501_090507, written on
// Wednesday 1 May 2024 at 09:05:09.
inline const std::string kWorkedExample =
    "<html><head></head><body>\x8DX\x90V\x8E\x9E\x8A\xD4\x81"
    "F2024\x94N05\x8C\x8E"
    "01\x93\xFA(\x90\x85)\x81@09\x8E\x9E"
    "05\x95\xAA"
    "09\x95"
    "b<hr><table border = 1><tr><td align=\"center\">\x96\xBC\x81@\x91O</td><td>\x8F\xF3\x81@\x91\xD4</td>"
    "<td align=\"center\">Web\x83J\x83\x81\x83\x89</td>\x0D\x0A"
    "<tr><td>Member A</td><td>\x8D\xDD\x8E\xBA<font color =\"red\">\x81\xCB</font></td><td rowspan=10>"
    "<img src=\"20240501_090507.jpg\"></td></tr>\x0D\x0A"
    "<tr><td>Member B</td><td>\x90H\x8E\x96</td><td></td></tr>\x0D\x0A"
    "</table></body></html>\x0D\x0A";

inline const std::string kWorkedExampleRoster =
    "Member A,1,0,0,0,0,,,,0123456789ABCDEF\r\n"
    "Member B,0,0,1,0,0,,,,FEDCBA9876543210\r\n";

}  // namespace pagebytes
