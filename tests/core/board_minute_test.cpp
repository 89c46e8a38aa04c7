#include <gtest/gtest.h>

#include "fakes.h"

namespace {

using board::cellIndex;
using board::kStateMarker;

const std::string A = "AAAAAAAAAAAAAAAA";
const std::string B = "BBBBBBBBBBBBBBBB";
const std::string C = "CCCCCCCCCCCCCCCC";
const std::string kStamp = "2026年12月08日(火)18時02分11秒";

class Nightly : public fakes::BoardFixture {
protected:
    std::string markers(int row) {
        std::string s;
        for (int c = 0; c < board::kStates; ++c) s += top->screen().text[cellIndex(row, c)] == kStateMarker ? 'X' : '.';
        return s;
    }
};

struct ResetCase {
    const char* name;
    std::string fileBefore;  // UTF-8, CR LF
    std::vector<std::string> markersAfter;  // rows 0.. as patterns
    std::string fileAfter;
};

class ResetTable : public Nightly, public ::testing::WithParamInterface<ResetCase> {};

TEST_P(ResetTable, MovesEveryoneHomeAndRewrites) {
    const auto& c = GetParam();
    fakes::writeFile(rosterPath(), fakes::cp932(c.fileBefore));
    load();
    top->NightlyReset();
    for (std::size_t r = 0; r < c.markersAfter.size(); ++r) EXPECT_EQ(markers(static_cast<int>(r)), c.markersAfter[r]) << r;
    EXPECT_EQ(rosterOnDisk(), fakes::cp932(c.fileAfter));
}

INSTANTIATE_TEST_SUITE_P(
    Board, ResetTable,
    ::testing::Values(
        ResetCase{"zaishitsuGoesHome", "A,1,0,0,0,0,,," + kStamp + "," + A + "\r\n", {"....X", "....."},
                  "A,0,0,0,0,1,,," + kStamp + "," + A + "\r\n"},
        ResetCase{"alreadyHomeWrittenAgain", "A,0,0,0,0,1,,," + kStamp + "," + A + "\r\n", {"....X"},
                  "A,0,0,0,0,1,,," + kStamp + "," + A + "\r\n"},
        ResetCase{"emptyStampStaysEmpty", "新人,1,0,0,0,0,,,," + A + "\r\n", {"....X"}, "新人,0,0,0,0,1,,,," + A + "\r\n"},
        ResetCase{"threeMembersThreeLines",
                  "A,1,0,0,0,0,,,," + A + "\r\nB,0,0,1,0,0,,,," + B + "\r\nC,0,0,0,0,0,,,," + C + "\r\n",
                  {"....X", "....X", ".....", "....."},  // a row without marker stays without
                  "A,0,0,0,0,1,,,," + A + "\r\nB,0,0,0,0,1,,,," + B + "\r\nC,0,0,0,0,1,,,," + C + "\r\n"},
        // 35 fields: three records reset; the incomplete fourth is kept as it was.
        ResetCase{"thirtyFiveFields",
                  "A,1,0,0,0,0,,,," + A + "\r\nB,0,1,0,0,0,,,," + B + "\r\nC,0,0,1,0,0,,,," + C + "\r\nD,1,0,0,0\r\n",
                  {"....X", "....X", "....X", "....X"},  // all ten rows are scanned
                  "A,0,0,0,0,1,,,," + A + "\r\nB,0,0,0,0,1,,,," + B + "\r\nC,0,0,0,0,1,,,," + C + "\r\nD,1,0,0,0\r\n"},
        ResetCase{"twoMarkersEndAtHome", "A,1,0,1,0,0,,,," + A + "\r\n", {"....X"}, "A,0,0,0,0,1,,,," + A + "\r\n"},
        ResetCase{"emptyRoster", "", {".....", "....."}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Nightly, MoreThanTenRecordsResetsTheRowsAndKeepsTheRest) {
    std::string file;
    for (int i = 0; i < 12; ++i) file += "M" + std::to_string(i) + ",1,0,0,0,0,,,," + A + "\r\n";
    fakes::writeFile(rosterPath(), file);
    load();
    top->NightlyReset();
    auto lines = roster::parseLines(rosterOnDisk());
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[9], "M9,0,0,0,0,1,,,," + A);
    EXPECT_EQ(lines[10], "M10,1,0,0,0,0,,,," + A);
    EXPECT_EQ(lines[11], "M11,1,0,0,0,0,,,," + A);
}

TEST_F(Nightly, DoesNotWaitOrLetEventsIn) {
    writeRoster({"A,1,0,0,0,0,,,," + A});
    load();
    pump.passes = 0;
    top->NightlyReset();
    EXPECT_EQ(pump.passes, 0);
    EXPECT_EQ(pump.waited, 0u);
}

// ---- the minute tick -------------------------------------------------------

// Notes colour changes of the time and date labels in the journal.
struct ColourWatch final : board::ScreenObserver {
    fakes::Journal& journal;
    board::Board& b;
    ColourWatch(fakes::Journal& j, board::Board& bd) : journal(j), b(bd) {}
    void screenChanged(board::Control c, int) override {
        if (c == board::Control::Label3) journal.add("label3 " + std::to_string(b.screen().label3Color));
        if (c == board::Control::Label4) journal.add("label4 " + std::to_string(b.screen().label4Color));
    }
};

class MinuteTick : public fakes::BoardFixture {
protected:
    void SetUp() override {
        writeRoster({"A,1,0,0,0,0,,,," + A});
        load();
        watch = std::make_unique<ColourWatch>(journal, *top);
        top->setObserver(watch.get());
        journal.entries.clear();
    }
    void weather(const std::string& text) { fakes::writeFile(dir.path() / "tenkimulti" / "tenki.txt", fakes::cp932(text)); }
    std::unique_ptr<ColourWatch> watch;
};

TEST_F(MinuteTick, ColoursThenRefreshThenReset) {
    weather("01234567890123456789" "1" "234567" "0");
    clock.set(2026, 12, 8, 2, 23 * 3600 + 59 * 60 + 10);
    top->tmTenki_Timer();
    const int colour = journal.indexOf("label3 " + std::to_string(board::kBlue));
    const int close = journal.indexOf("FelicaRWClose");
    const int open = journal.indexOf("FelicaRWOpen");
    ASSERT_GE(colour, 0);
    EXPECT_EQ(journal.indexOf("label4 " + std::to_string(board::kBlue)), colour + 1);
    EXPECT_LT(colour, close);
    EXPECT_LT(close, open);
    EXPECT_EQ(pump.waited, 100u) << "the reader rests 100 ms between close and open";
    EXPECT_EQ(top->screen().text[cellIndex(0, 4)], kStateMarker) << "23:59 resets";
    EXPECT_EQ(rosterOnDisk(), fakes::rosterBytes({"A,0,0,0,0,1,,,," + A}));
}

TEST_F(MinuteTick, ActiveSelectorSkipsRefreshButStillResets) {
    clock.set(2026, 12, 8, 2, 23 * 3600 + 59 * 60);
    top->selectorActive = 1;
    top->tmTenki_Timer();
    EXPECT_EQ(journal.count("FelicaRWClose"), 0u);
    EXPECT_EQ(journal.count("FelicaRWOpen"), 0u);
    EXPECT_EQ(top->screen().text[cellIndex(0, 4)], kStateMarker);
}

TEST_F(MinuteTick, OnlyTheMinuteTwentyThreeFiftyNineResets) {
    for (double t : {23 * 3600 + 58 * 60 + 30.0, 0.0, 12 * 3600 + 59 * 60.0, 23 * 3600.0}) {
        clock.set(2026, 12, 8, 2, t);
        top->tmTenki_Timer();
        EXPECT_EQ(top->screen().text[cellIndex(0, 0)], kStateMarker) << t;
    }
    EXPECT_EQ(rosterOnDisk(), fakes::rosterBytes({"A,1,0,0,0,0,,,," + A}));
}

TEST_F(MinuteTick, MissingWeatherFileIsOrangeAndTheTickGoesOn) {
    top->setLabel3Color(board::kBlue);
    top->setLabel4Color(board::kBlue);
    clock.set(2026, 12, 8, 2, 23 * 3600 + 59 * 60 + 30);
    top->tmTenki_Timer();
    EXPECT_EQ(top->screen().label3Color, board::kOrange);
    EXPECT_EQ(top->screen().label4Color, board::kOrange);
    EXPECT_EQ(journal.count("FelicaRWOpen"), 1u);
    EXPECT_EQ(top->screen().text[cellIndex(0, 4)], kStateMarker);
}

TEST_F(MinuteTick, WeatherFileThatIsAFolderCountsAsNotSet) {
    std::filesystem::create_directories(dir.path() / "tenkimulti" / "tenki.txt");
    top->setLabel3Color(board::kBlue);
    top->tmTenki_Timer();
    EXPECT_EQ(top->screen().label3Color, board::kOrange);
}

}  // namespace
