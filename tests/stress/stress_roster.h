// What the stress driver and the tests that run it agree on: the names and
// cards the enrol side makes up, and what a sound roster line looks like.
#pragma once

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "roster/roster.h"

namespace stress {

// Sixteen upper-case hexadecimal digits, unique per seed and operation.
inline std::string enrolledIdm(unsigned seed, int op) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "E%07X%08X", seed & 0xFFFFFFFu, static_cast<unsigned>(op));
    return buf;
}

// Japanese, so every write goes through CP932.
inline std::string enrolledName(int op) { return "会員" + std::to_string(op); }

// What is wrong with one roster line (without its line end), "" when it is a
// record as the programs write it: ten fields, a CP932 name, exactly one
// state flag "1" and the others "0", two empty fields, an empty or
// well-formed change stamp and a 16-digit IDm.
inline std::string lineProblem(const std::string& line) {
    const auto fields = roster::splitLine(line);
    if (fields.size() != roster::kFieldsPerRecord) return "not ten fields";
    if (fields[roster::kName].empty() || !plat::cp932ToUtf8(fields[roster::kName])) return "name is not CP932 text";
    int set = 0;
    for (int s = 0; s < 5; ++s) {
        const std::string& f = fields[roster::kFirstState + s];
        if (f == "1")
            ++set;
        else if (f != "0")
            return "state flag is neither 0 nor 1";
    }
    if (set != 1) return "not exactly one state flag set";
    if (!fields[6].empty() || !fields[7].empty()) return "reserved fields not empty";
    if (!fields[roster::kStamp].empty()) {
        static const std::regex kStamp(
            "[0-9]{4}年[0-9]{2}月[0-9]{2}日\\((日|月|火|水|木|金|土)\\)[0-9]{2}時[0-9]{2}分[0-9]{2}秒");
        auto stamp = plat::cp932ToUtf8(fields[roster::kStamp]);
        if (!stamp || !std::regex_match(*stamp, kStamp)) return "malformed change stamp";
    }
    const std::string& idm = fields[roster::kIdm];
    if (idm.size() != 16 || idm.find_first_not_of("0123456789ABCDEF") != std::string::npos) return "malformed IDm";
    return {};
}

// The state column of a sound record.
inline int stateOf(const std::string& line) {
    const auto fields = roster::splitLine(line);
    for (int s = 0; s < 5; ++s)
        if (fields[roster::kFirstState + s] == "1") return s;
    return -1;
}

}  // namespace stress
