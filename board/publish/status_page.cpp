#include <algorithm>
#include <array>
#include <cstdio>
#include <stdexcept>

#include "board/publish/publish.h"
#include "roster/roster.h"

namespace board {
namespace {

constexpr int kStateCount = 5;
constexpr std::size_t kMaxRows = 10;

// The page's fixed texts, kept in UTF-8 here and written as CP932.
struct PageTexts {
    std::string head;        // up to the update time
    std::string tableHead;   // from "<hr>" to the end of the header line
    std::array<std::string, 7> weekdays;
    std::array<std::string, 6> dateUnits;  // 年 月 日 時 分 秒
    std::string ideographicSpace;
    std::array<std::string, kStateCount> stateCells;  // "</td><td>…</td>"
    std::string noStateCell;
    std::string pictureOpen;   // "<td rowspan=10><img src=\""
    std::string pictureClose;  // ".jpg\"></td></tr>"
    std::string emptyPictureCell;
    std::string rowOpen;
    std::string closing;
};

std::string cp932(std::string_view utf8) {
    auto bytes = plat::utf8ToCp932(utf8);
    if (!bytes) throw std::logic_error("page text not representable in CP932");
    return *bytes;
}

const PageTexts& texts() {
    static const PageTexts t = [] {
        PageTexts p;
        p.head = cp932("<html><head></head><body>更新時間：");
        p.tableHead = cp932(
            "<hr><table border = 1><tr><td align=\"center\">名　前</td><td>状　態</td>"
            "<td align=\"center\">Webカメラ</td>");
        const char* days[] = {"日", "月", "火", "水", "木", "金", "土"};
        for (int i = 0; i < 7; ++i) p.weekdays[i] = cp932(days[i]);
        const char* units[] = {"年", "月", "日", "時", "分", "秒"};
        for (int i = 0; i < 6; ++i) p.dateUnits[i] = cp932(units[i]);
        p.ideographicSpace = cp932("\u3000");
        p.stateCells[0] = cp932("</td><td>在室<font color =\"red\">⇒</font></td>");
        const char* others[] = {"授業", "食事", "校内", "帰宅"};
        for (int i = 0; i < 4; ++i) p.stateCells[i + 1] = cp932(std::string("</td><td>") + others[i] + "</td>");
        p.noStateCell = "</td><td></td>";
        p.pictureOpen = "<td rowspan=10><img src=\"";
        p.pictureClose = ".jpg\"></td></tr>";
        p.emptyPictureCell = "<td></td></tr>";
        p.rowOpen = "<tr><td>";
        p.closing = "</table></body></html>";
        return p;
    }();
    return t;
}

std::string twoDigits(int n) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", n);
    return buf;
}

std::string headerLine(const plat::LocalTime& now) {
    const PageTexts& t = texts();
    char year[16];
    std::snprintf(year, sizeof year, "%04d", now.year);
    std::string line = t.head;
    line += year + t.dateUnits[0];
    line += twoDigits(now.month) + t.dateUnits[1];
    line += twoDigits(now.day) + t.dateUnits[2];
    line += "(" + t.weekdays[((now.weekday % 7) + 7) % 7] + ")";
    line += t.ideographicSpace;
    line += twoDigits(now.hour) + t.dateUnits[3];
    line += twoDigits(now.minute) + t.dateUnits[4];
    line += twoDigits(now.second) + t.dateUnits[5];
    line += t.tableHead;
    return line;
}

}  // namespace

std::string escapeHtml(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string buildStatusPage(std::string_view rosterBytes, std::string_view stamp, const plat::LocalTime& now) {
    const PageTexts& t = texts();
    const roster::FieldStream f = roster::parseFields(rosterBytes, roster::kStatusPageFieldLimit);
    const std::size_t records = std::min(kMaxRows, f.count() / roster::kFieldsPerRecord);

    std::string page = headerLine(now);
    page += roster::kLineEnd;
    for (std::size_t k = 0; k < records; ++k) {
        const std::size_t base = k * roster::kFieldsPerRecord;
        page += t.rowOpen;
        page += escapeHtml(f.at(base + roster::kName));
        // The first state in column order wins; only the exact "1" counts,
        // as on the board.
        int state = -1;
        for (int s = 0; s < kStateCount && state < 0; ++s)
            if (f.at(base + roster::kFirstState + s) == "1") state = s;
        page += state >= 0 ? t.stateCells[state] : t.noStateCell;
        if (k == 0) {
            page += t.pictureOpen;
            page += escapeHtml(stamp);
            page += t.pictureClose;
        } else {
            page += t.emptyPictureCell;
        }
        page += roster::kLineEnd;
    }
    page += t.closing;
    page += roster::kLineEnd;
    return page;
}

}  // namespace board
