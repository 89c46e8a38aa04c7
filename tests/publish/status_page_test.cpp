// The status page built from roster bytes: exact bytes, rows, states,
// weekdays, escaping and the ten-row limit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/publish/publish.h"
#include "fakes.h"
#include "page_bytes.h"

namespace {

using fakes::cp932;

plat::LocalTime at(int year, int month, int day, int weekday, int hour, int minute, int second) {
    plat::LocalTime t;
    t.year = year;
    t.month = month;
    t.day = day;
    t.weekday = weekday;
    t.hour = hour;
    t.minute = minute;
    t.second = second;
    return t;
}

const plat::LocalTime kWed = at(2024, 5, 1, 3, 9, 5, 9);
const std::string kStamp = "20240501_090507";

// The page's lines; fails when a line end is not CR LF or the last is missing.
std::vector<std::string> pageLines(const std::string& page) {
    std::vector<std::string> out;
    std::size_t pos = 0;
    while (pos < page.size()) {
        const std::size_t end = page.find("\r\n", pos);
        if (end == std::string::npos) {
            ADD_FAILURE() << "page does not end with CR LF";
            break;
        }
        std::string line = page.substr(pos, end - pos);
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << "bare CR or LF in a line";
        out.push_back(line);
        pos = end + 2;
    }
    return out;
}

std::string record(const std::string& name, int state) {
    std::string flags;
    for (int s = 0; s < 5; ++s) flags += s == state ? ",1" : ",0";
    return name + flags + ",,,,0123456789ABCDEF";
}

const std::string kPictureCell = "<td rowspan=10><img src=\"20240501_090507.jpg\"></td></tr>";

TEST(StatusPage, WorkedExampleByteForByte) {
    EXPECT_EQ(board::buildStatusPage(pagebytes::kWorkedExampleRoster, kStamp, kWed), pagebytes::kWorkedExample);
}

TEST(StatusPage, EmptyRosterGivesHeaderAndClosingLine) {
    const auto lines = pageLines(board::buildStatusPage("", kStamp, kWed));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0] + "\r\n", pagebytes::kWorkedExample.substr(0, pagebytes::kWorkedExample.find("\r\n") + 2));
    EXPECT_EQ(lines[1], "</table></body></html>");
}

TEST(StatusPage, TrailingEmptyLineChangesNothing) {
    EXPECT_EQ(board::buildStatusPage(pagebytes::kWorkedExampleRoster + "\r\n", kStamp, kWed),
              pagebytes::kWorkedExample);
}

// Fields beyond the last complete record are not a member.
TEST(StatusPage, PartialRecordAtTheEndIsLeftOut) {
    const std::string roster = pagebytes::kWorkedExampleRoster + "Member C,1,0,0\r\n";
    EXPECT_EQ(board::buildStatusPage(roster, kStamp, kWed), pagebytes::kWorkedExample);
}

TEST(StatusPage, TenMembersOnlyTheFirstCarriesThePicture) {
    std::vector<std::string> roster;
    for (int i = 0; i < 10; ++i) roster.push_back(record("M" + std::to_string(i), i % 5));
    const auto lines = pageLines(board::buildStatusPage(fakes::rosterBytes(roster), kStamp, kWed));
    ASSERT_EQ(lines.size(), 12u);
    for (int i = 0; i < 10; ++i) {
        const std::string& row = lines[1 + i];
        EXPECT_EQ(row.rfind("<tr><td>M" + std::to_string(i) + "</td>", 0), 0u) << row;
        const std::string tail = i == 0 ? kPictureCell : "<td></td></tr>";
        EXPECT_EQ(row.substr(row.size() - tail.size()), tail) << row;
        EXPECT_EQ(row.find("rowspan") != std::string::npos, i == 0) << row;
    }
}

// More than 101 fields: the page keeps to the board's ten rows.
TEST(StatusPage, ElevenMembersShowTheFirstTen) {
    std::vector<std::string> roster;
    for (int i = 0; i < 12; ++i) roster.push_back(record("M" + std::to_string(i), 1));
    const auto lines = pageLines(board::buildStatusPage(fakes::rosterBytes(roster), kStamp, kWed));
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[10].rfind("<tr><td>M9</td>", 0), 0u);
    EXPECT_EQ(lines[11], "</table></body></html>");
}

struct StateCase {
    const char* flags;  // fields 2..6
    const char* stateCell;
};
void PrintTo(const StateCase& c, std::ostream* os) { *os << "flags " << c.flags; }

class StatusPageState : public ::testing::TestWithParam<StateCase> {};

TEST_P(StatusPageState, FirstSetFlagChoosesTheCell) {
    const StateCase& c = GetParam();
    const std::string first = "First," + std::string(c.flags) + ",,,,0123456789ABCDEF";
    const std::string later = "Later," + std::string(c.flags) + ",,,,0123456789ABCDEF";
    const auto lines = pageLines(board::buildStatusPage(fakes::rosterBytes({first, later}), kStamp, kWed));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1], cp932("<tr><td>First</td>" + std::string(c.stateCell)) + kPictureCell);
    EXPECT_EQ(lines[2], cp932("<tr><td>Later</td>" + std::string(c.stateCell)) + "<td></td></tr>");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StatusPageState,
    ::testing::Values(StateCase{"1,0,0,0,0", "<td>在室<font color =\"red\">⇒</font></td>"},
                      StateCase{"0,1,0,0,0", "<td>授業</td>"}, StateCase{"0,0,1,0,0", "<td>食事</td>"},
                      StateCase{"0,0,0,1,0", "<td>校内</td>"}, StateCase{"0,0,0,0,1", "<td>帰宅</td>"},
                      // Column order wins when two flags are set.
                      StateCase{"1,1,0,0,0", "<td>在室<font color =\"red\">⇒</font></td>"},
                      StateCase{"0,0,1,0,1", "<td>食事</td>"},
                      // Only the exact "1" counts; no flag still makes a whole row.
                      StateCase{"0,0,0,0,0", "<td></td>"}, StateCase{"2, 1,,01,1.0", "<td></td>"}));

struct WeekdayCase {
    int weekday;
    const char* shown;
};
void PrintTo(const WeekdayCase& c, std::ostream* os) { *os << "weekday " << c.weekday; }

class StatusPageWeekday : public ::testing::TestWithParam<WeekdayCase> {};

TEST_P(StatusPageWeekday, HeaderShowsTheDayOfWeek) {
    const WeekdayCase& c = GetParam();
    const std::string page = board::buildStatusPage("", kStamp, at(2024, 5, 5, c.weekday, 23, 0, 1));
    EXPECT_NE(page.find(cp932(std::string("2024年05月05日(") + c.shown + ")\u300023時00分01秒<hr>")),
              std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Cases, StatusPageWeekday,
                         ::testing::Values(WeekdayCase{0, "日"}, WeekdayCase{1, "月"}, WeekdayCase{2, "火"},
                                           WeekdayCase{3, "水"}, WeekdayCase{4, "木"}, WeekdayCase{5, "金"},
                                           WeekdayCase{6, "土"}));

TEST(StatusPage, NamesCannotInjectMarkup) {
    const auto lines = pageLines(board::buildStatusPage(
        fakes::rosterBytes({record("<b>Tom & \"Jerry\"</b>", 0), record("<script>x</script>", 2)}), kStamp, kWed));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1].rfind("<tr><td>&lt;b&gt;Tom &amp; &quot;Jerry&quot;&lt;/b&gt;</td>", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2].rfind("<tr><td>&lt;script&gt;x&lt;/script&gt;</td>", 0), 0u) << lines[2];
}

// 表 and ソ end in 0x5C; escaping works on bytes and must leave them whole.
TEST(StatusPage, DoubleByteNamesPassUnchanged) {
    const std::string name = cp932("表ソ能　太郎");
    const auto lines = pageLines(board::buildStatusPage(name + ",0,0,0,0,1,,,,X\r\n", kStamp, kWed));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], "<tr><td>" + name + cp932("</td><td>帰宅</td>") + kPictureCell);
}

TEST(SnapshotNames, StampAndUrls) {
    EXPECT_EQ(board::snapshotStamp(at(2024, 5, 1, 3, 9, 5, 7)), "20240501_090507");
    EXPECT_EQ(board::snapshotStamp(at(2024, 12, 31, 2, 23, 59, 59)), "20241231_235959");
    EXPECT_TRUE(board::isSnapshotStamp("20240501_090507"));
    for (const char* bad : {"", "20240501090507", "20240501_09050", "2024050_1090507", "../../../x_12345",
                            "20240501_09050a", "20240501/090507"})
        EXPECT_FALSE(board::isSnapshotStamp(bad)) << bad;
    EXPECT_EQ(board::cameraPlainUrl("cam:8080"), "http://cam:8080/axis-cgi/jpg/image.cgi");
    EXPECT_EQ(board::cameraAccountUrl("cam"), "http://vorklem:vorklem@cam/axis-cgi/jpg/image.cgi");
    EXPECT_EQ(board::withoutCameraAccount("GET http://vorklem:vorklem@cam/a failed for vorklem"),
              "GET http://cam/a failed for ***");
}

}  // namespace
