// The status page from any roster bytes and any stamp: never a crash, and
// always well-formed. Read back as CP932 text, every "<" opens one of the
// page's own tags, the tags nest (a row may end where the next one starts,
// as the header row does), and "&" only opens an entity: names and the
// stamp are escaped wherever they come from.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "board/publish/publish.h"
#include "fuzz_check.h"
#include "roster/roster.h"

namespace {

struct Tag {
    std::string_view text;
    const char* opens;   // element pushed, or nullptr
    const char* closes;  // element popped, or nullptr
};

const Tag kTags[] = {
    {"<html>", "html", nullptr},
    {"</html>", nullptr, "html"},
    {"<head>", "head", nullptr},
    {"</head>", nullptr, "head"},
    {"<body>", "body", nullptr},
    {"</body>", nullptr, "body"},
    {"<hr>", nullptr, nullptr},
    {"<table border = 1>", "table", nullptr},
    {"</table>", nullptr, "table"},
    {"<tr>", "tr", nullptr},
    {"</tr>", nullptr, "tr"},
    {"<td align=\"center\">", "td", nullptr},
    {"<td rowspan=10>", "td", nullptr},
    {"<td>", "td", nullptr},
    {"</td>", nullptr, "td"},
    {"<font color =\"red\">", "font", nullptr},
    {"</font>", nullptr, "font"},
};

constexpr std::string_view kImgOpen = "<img src=\"";
constexpr std::string_view kImgClose = "\">";

void checkWellFormed(std::string_view text) {
    std::vector<std::string_view> open;
    std::size_t rows = 0;
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        FUZZ_CHECK(c != '>');  // outside a tag
        if (c == '&') {
            const std::string_view rest = text.substr(i);
            std::size_t len = 0;
            for (std::string_view e : {"&amp;", "&lt;", "&gt;", "&quot;"})
                if (rest.substr(0, e.size()) == e) len = e.size();
            FUZZ_CHECK(len != 0);
            i += len;
            continue;
        }
        if (c != '<') {
            ++i;
            continue;
        }
        const std::string_view rest = text.substr(i);
        if (rest.substr(0, kImgOpen.size()) == kImgOpen) {
            const std::size_t end = rest.find(kImgClose, kImgOpen.size());
            FUZZ_CHECK(end != std::string_view::npos);
            const std::string_view src = rest.substr(kImgOpen.size(), end - kImgOpen.size());
            FUZZ_CHECK(src.find_first_of("<>\"\r\n") == std::string_view::npos);
            FUZZ_CHECK(!open.empty() && open.back() == "td");
            i += end + kImgClose.size();
            continue;
        }
        const Tag* tag = nullptr;
        for (const Tag& t : kTags)
            if (rest.substr(0, t.text.size()) == t.text) tag = &t;
        FUZZ_CHECK(tag != nullptr);
        i += tag->text.size();
        const std::string_view opens = tag->opens ? tag->opens : "", closes = tag->closes ? tag->closes : "";
        // A row's end tag may be left out before the next row and the table's end.
        if ((opens == "tr" || closes == "table") && !open.empty() && open.back() == "tr") open.pop_back();
        if (opens == "tr") ++rows;
        if (!opens.empty()) {
            if (opens == "td") FUZZ_CHECK(!open.empty() && open.back() == "tr");
            if (opens == "tr") FUZZ_CHECK(!open.empty() && open.back() == "table");
            open.push_back(opens);
        }
        if (!closes.empty()) {
            FUZZ_CHECK(!open.empty() && open.back() == closes);
            open.pop_back();
        }
    }
    FUZZ_CHECK(open.empty());
    FUZZ_CHECK(rows >= 1 && rows <= 11);  // the head row and at most ten members
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first bytes make the time and the stamp, the rest is the roster.
    // The board only builds pages for well-formed stamps (yyyymmdd_hhmmss).
    constexpr std::size_t kHead = 7 + 14;
    if (size < kHead) return 0;
    plat::LocalTime now;
    now.year = 2000 + data[0] % 100;
    now.month = 1 + data[1] % 12;
    now.day = 1 + data[2] % 31;
    now.weekday = data[3] % 7;
    now.hour = data[4] % 24;
    now.minute = data[5] % 60;
    now.second = data[6] % 60;
    std::string stamp;
    for (std::size_t i = 7; i < kHead; ++i) {
        if (i == 15) stamp += '_';
        stamp += static_cast<char>('0' + data[i] % 10);
    }
    FUZZ_CHECK(board::isSnapshotStamp(stamp));
    const std::string_view rosterBytes(reinterpret_cast<const char*>(data) + kHead, size - kHead);

    const std::string page = board::buildStatusPage(rosterBytes, stamp, now);

    // CR LF after every line and nowhere else; one line per member row.
    FUZZ_CHECK(page.size() >= 2 && page.compare(page.size() - 2, 2, "\r\n") == 0);
    std::size_t lineEnds = 0;
    for (std::size_t i = 0; i < page.size(); ++i) {
        if (page[i] == '\n') FUZZ_CHECK(i > 0 && page[i - 1] == '\r');
        if (page[i] == '\r') FUZZ_CHECK(i + 1 < page.size() && page[i + 1] == '\n');
        lineEnds += page[i] == '\n';
    }
    const roster::FieldStream f = roster::parseFields(rosterBytes, roster::kStatusPageFieldLimit);
    const std::size_t members = std::min<std::size_t>(10, f.count() / roster::kFieldsPerRecord);
    FUZZ_CHECK(lineEnds == members + 2);

    std::string text;
    for (const auto& line : roster::parseLines(page)) text += roster::toDisplay(line);
    checkWellFormed(text);
    return 0;
}
