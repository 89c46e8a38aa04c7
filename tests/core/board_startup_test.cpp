#include <gtest/gtest.h>

#include "fakes.h"

namespace {

using board::cellIndex;
using board::kStateMarker;

class Startup : public fakes::BoardFixture {
protected:
    // The markers of row r as a five-letter pattern, e.g. "X...." for 在室.
    std::string markers(int row) {
        std::string s;
        for (int c = 0; c < board::kStates; ++c) s += top->screen().text[cellIndex(row, c)] == kStateMarker ? 'X' : '.';
        return s;
    }
};

TEST_F(Startup, EmptyRosterGivesTenEmptyRows) {
    fakes::writeFile(rosterPath(), "");
    auto& b = load();
    EXPECT_EQ(b.rosterFieldCount, 0);
    for (int r = 0; r < board::kRows; ++r) {
        EXPECT_EQ(markers(r), ".....");
        EXPECT_EQ(b.screen().label2[r], "");
        EXPECT_EQ(b.memberIDm[r], "");
        EXPECT_EQ(b.lastChange[r], "");
    }
}

TEST_F(Startup, ThreeRecordsFillThreeRows) {
    writeRoster({"メンバーA,1,0,0,0,0,,,,AAAAAAAAAAAAAAAA", "Member B,0,0,1,0,0,,,2026年12月08日(火)09時05分07秒,BBBBBBBBBBBBBBBB",
                 "C,0,0,0,0,1,,,,CCCCCCCCCCCCCCCC"});
    auto& b = load();
    EXPECT_EQ(b.rosterFieldCount, 30);
    EXPECT_EQ(b.screen().label2[0], "メンバーA");
    EXPECT_EQ(markers(0), "X....");
    EXPECT_EQ(markers(1), "..X..");
    EXPECT_EQ(markers(2), "....X");
    EXPECT_EQ(markers(3), ".....");
    EXPECT_EQ(b.screen().label2[3], "");
    EXPECT_EQ(b.memberIDm[1], "BBBBBBBBBBBBBBBB");
    EXPECT_EQ(b.lastChange[1], fakes::cp932("2026年12月08日(火)09時05分07秒"));
}

TEST_F(Startup, OnlyTheExactOneIsAMarker) {
    writeRoster({"A,1,0,1,0,0,,,,AAAAAAAAAAAAAAAA", "B,2,,1 , 1,true,,,,BBBBBBBBBBBBBBBB"});
    load();
    EXPECT_EQ(markers(0), "X.X..");  // two flags: two markers
    EXPECT_EQ(markers(1), ".....");
}

TEST_F(Startup, SequenceOfTheLoadHandler) {
    writeRoster({"A,1,0,0,0,0,,,,AAAAAAAAAAAAAAAA"});
    clock.setSeconds(100.5);
    auto& b = load();
    EXPECT_EQ(b.lastTouchTime, 100);  // halves go to the even neighbour
    EXPECT_EQ(b.lastSnapshotKeyTime, 100);
    EXPECT_EQ(b.selectorActive, 0);
    EXPECT_EQ(b.snapshotHold, 0);
    EXPECT_EQ(cursor.hidden, 1);
    EXPECT_EQ(b.screen().label3Color, board::kOrange);
    EXPECT_EQ(b.screen().label4Color, board::kOrange);
    EXPECT_EQ(b.screen().label3, "");  // empty until the first clock tick
    const std::vector<std::string> order{"hideCursor", "setPos 450,55", "maximise", "FelicaRWOpen"};
    EXPECT_EQ(journal.entries, order);
}

TEST_F(Startup, MissingRosterLoadsEmptyAndTheFirstWriteCreatesIt) {
    auto& b = load();
    EXPECT_EQ(b.rosterFieldCount, 0);
    EXPECT_TRUE(log.messages.empty());
    EXPECT_FALSE(std::filesystem::exists(rosterPath()));
    b.NightlyReset();  // writes the empty roster it has
    EXPECT_TRUE(std::filesystem::exists(rosterPath()));
    EXPECT_EQ(rosterOnDisk(), "");
}

TEST_F(Startup, UnreadableRosterIsReportedAndNeverOverwritten) {
    std::filesystem::create_directory(rosterPath());
    auto& b = load();
    EXPECT_FALSE(b.screen().warning.empty());
    EXPECT_FALSE(log.messages.empty());
    b.NightlyReset();
    EXPECT_TRUE(std::filesystem::is_directory(rosterPath()));
}

TEST_F(Startup, UnloadShowsTheCursorAgain) {
    load();
    top->Form_Unload();
    EXPECT_EQ(cursor.hidden, 0);
}

TEST_F(Startup, QuitKeyShowsCursorRestoresWindowAndEnds) {
    load();
    journal.entries.clear();
    std::int16_t upper = 'Z';
    top->Text_KeyPress(upper);
    EXPECT_TRUE(journal.entries.empty());
    std::int16_t z = 'z';
    EXPECT_THROW(top->Text_KeyPress(z), fakes::ExitCalled);
    EXPECT_EQ(journal.entries, (std::vector<std::string>{"showCursor", "restoreNormal", "exitNow"}));
    EXPECT_EQ(z, 'z');  // the key is never changed
}

class DelayTest : public fakes::BoardFixture {};

TEST_F(DelayTest, HandlesPendingEventsAndWaitsTheWholeTime) {
    load();
    int ticks = 0;
    pump.pending.push_back([&] { ++ticks; });
    const std::uint32_t before = clock.milliseconds();
    top->Delay(100);
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(clock.milliseconds() - before, 100u);
    EXPECT_GE(pump.passes, 1);
}

TEST_F(DelayTest, ZeroStillProcessesEventsOnce) {
    load();
    pump.passes = 0;
    top->Delay(0);
    EXPECT_EQ(pump.passes, 1);
    EXPECT_EQ(pump.waited, 0u);
}

TEST_F(DelayTest, LastsTheWholeTimeAcrossTheCounterWrap) {
    load();
    clock.setMilliseconds(0xFFFFFFFFu - 199u);  // 200 ms before the wrap
    int fired = 0;
    pump.at(300, [&] { ++fired; });  // an event after the wrap
    top->Delay(1000);
    EXPECT_EQ(clock.milliseconds(), 800u);
    EXPECT_EQ(pump.waited, 1000u);
    EXPECT_EQ(fired, 1);
}

TEST_F(DelayTest, HandlersCanRunInsideTheWait) {
    writeRoster({"A,1,0,0,0,0,,,,AAAAAAAAAAAAAAAA"});
    load();
    clock.advance(3);
    reader.card = "AAAAAAAAAAAAAAAA";
    // A swing arriving while another handler waits is handled there and then.
    pump.at(clock.milliseconds() + 50, [&] { swingTo(600); });
    top->Delay(100);
    EXPECT_EQ(top->screen().text[cellIndex(0, 1)], kStateMarker);
}

}  // namespace
