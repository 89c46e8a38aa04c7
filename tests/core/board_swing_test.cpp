#include <gtest/gtest.h>

#include "fakes.h"

namespace {

using board::cellIndex;
using board::kBlack;
using board::kOrange;
using board::kStateMarker;

const std::string A = "AAAAAAAAAAAAAAAA";
const std::string B = "BBBBBBBBBBBBBBBB";
const std::string C = "CCCCCCCCCCCCCCCC";
const std::string kOldStamp = "2026年12月01日(火)08時00分00秒";

// Loaded at 09:00:00 on Tuesday 8 December 2026; swings come 3 s later.
class Swing : public fakes::BoardFixture {
protected:
    void SetUp() override {
        writeRoster({"メンバーA,1,0,0,0,0,,,," + A, "B,0,1,0,0,0,,," + kOldStamp + "," + B,
                     "C,0,0,0,0,1,,," + kOldStamp + "," + C});
        clock.set(2026, 12, 8, 2, 9 * 3600.0);
        load();
        clock.advance(3);
        original = rosterOnDisk();
    }
    std::string markers(int row) {
        std::string s;
        for (int c = 0; c < board::kStates; ++c) s += top->screen().text[cellIndex(row, c)] == kStateMarker ? 'X' : '.';
        return s;
    }
    std::string original;
};

struct SwingCase {
    const char* name;
    std::string card;
    int x;
    int row;
    std::string markersAfter;
    std::string lineAfter;  // the row's line in the file afterwards (UTF-8)
    bool hold;
};

class SwingTable : public Swing, public ::testing::WithParamInterface<SwingCase> {};

TEST_P(SwingTable, MovesOneCellAndRewritesWithAFreshStamp) {
    const auto& c = GetParam();
    reader.card = c.card;
    swingTo(c.x);
    EXPECT_EQ(markers(c.row), c.markersAfter);
    auto lines = roster::parseLines(rosterOnDisk());
    ASSERT_EQ(lines.size(), 3u) << "three members, three records, although ten rows are built";
    EXPECT_EQ(lines[c.row], fakes::cp932(c.lineAfter));
    EXPECT_EQ(top->snapshotHold, c.hold ? 1 : 0);
    if (c.hold) {
        EXPECT_EQ(top->snapshotHoldTime, 9 * 3600 + 3);
    }
    EXPECT_EQ(top->selectedRow, 10 * (c.row + 1));
    EXPECT_EQ(top->screen().label2Color[c.row], kOrange);
    EXPECT_EQ(cursor.at.x, board::kPinX);
    EXPECT_EQ(cursor.at.y, board::kPinY);
    EXPECT_EQ(top->selectorActive, 0);
}

const std::string kNewStamp = "2026年12月08日(火)09時00分03秒";

INSTANTIATE_TEST_SUITE_P(
    Board, SwingTable,
    ::testing::Values(
        SwingCase{"rightFromZaishitsu", A, 551, 0, ".X...", "メンバーA,0,1,0,0,0,,," + kNewStamp + "," + A, false},
        SwingCase{"leftFromJugyoSetsHold", B, 349, 1, "X....", "B,1,0,0,0,0,,," + kNewStamp + "," + B, true},
        SwingCase{"rightAtKitakuMovesNothing", C, 551, 2, "....X", "C,0,0,0,0,1,,," + kNewStamp + "," + C, false},
        SwingCase{"leftAtZaishitsuMovesNothing", A, 349, 0, "X....", "メンバーA,1,0,0,0,0,,," + kNewStamp + "," + A,
                  false},
        SwingCase{"rightFromJugyoNoHold", B, 900, 1, "..X..", "B,0,0,1,0,0,,," + kNewStamp + "," + B, false},
        SwingCase{"leftFromKitaku", C, 0, 2, "...X.", "C,0,0,0,1,0,,," + kNewStamp + "," + C, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Swing, MovedCellAndItsHeaderTurnOrangeOldHeaderBlack) {
    reader.card = A;
    swingTo(600);
    swingTo(600);
    EXPECT_EQ(markers(0), "..X..");
    EXPECT_EQ(top->screen().textColor[cellIndex(0, 2)], kOrange);
    EXPECT_EQ(top->screen().label1Color[1], kBlack);
    EXPECT_EQ(top->screen().label1Color[2], kOrange);
    EXPECT_EQ(reader.reads, 1) << "the second swing within 2 s reuses the stored IDm";
}

struct DeadZoneCase {
    int x, y;
    board::Point pulledTo;  // where the cursor was put, or {-1,-1} for nowhere
};

class DeadZone : public Swing, public ::testing::WithParamInterface<DeadZoneCase> {};

TEST_P(DeadZone, NothingHappens) {
    reader.card = A;
    const auto& c = GetParam();
    cursor.moves.clear();
    swingTo(c.x, c.y);
    EXPECT_EQ(reader.reads, 0);
    EXPECT_EQ(rosterOnDisk(), original);
    EXPECT_EQ(top->selectedRow, 0);
    if (c.pulledTo.x < 0) {
        EXPECT_TRUE(cursor.moves.empty());
    } else {
        ASSERT_EQ(cursor.moves.size(), 1u);
        EXPECT_EQ(cursor.moves[0].x, c.pulledTo.x);
        EXPECT_EQ(cursor.moves[0].y, c.pulledTo.y);
    }
}

INSTANTIATE_TEST_SUITE_P(Board, DeadZone,
                         ::testing::Values(DeadZoneCase{450, 80, {450, 55}}, DeadZoneCase{350, 55, {-1, -1}},
                                           DeadZoneCase{550, 55, {-1, -1}}, DeadZoneCase{550, 65, {-1, -1}},
                                           DeadZoneCase{400, 44, {400, 55}}));

TEST_F(Swing, EdgesOfTheDeadZoneAreSwings) {
    reader.card = A;
    swingTo(551);
    EXPECT_EQ(markers(0), ".X...");
    swingTo(349);
    EXPECT_EQ(markers(0), "X....");
}

TEST_F(Swing, RowWithoutMarkerIsStillRewrittenWithAFreshStamp) {
    writeRoster({"D,0,0,0,0,0,,," + kOldStamp + "," + A});
    top = nullptr;
    load();
    clock.advance(3);
    reader.card = A;
    swingTo(600);
    EXPECT_EQ(markers(0), ".....");
    EXPECT_EQ(rosterOnDisk(), fakes::rosterBytes({"D,0,0,0,0,0,,,2026年12月08日(火)09時00分06秒," + A}));
}

TEST_F(Swing, StoredIdmSelectsAgainWithinTwoSecondsWithTheCardGone) {
    reader.card = A;
    swingTo(600);  // at 09:00:03, lastTouchTime 32403
    clock.advance(1.6);
    top->Read_Timer();
    ASSERT_EQ(top->selectedRow, 0) << "the highlight expired";
    reader.card.clear();
    clock.advance(0.2);  // 1.8 s after the touch
    swingTo(600);
    EXPECT_EQ(reader.reads, 1);
    EXPECT_EQ(markers(0), "..X..");
}

TEST_F(Swing, NoCardAfterTwoAndAHalfSecondsWritesNothing) {
    reader.card = A;
    swingTo(600);
    const std::string afterFirst = rosterOnDisk();
    clock.advance(2.5);
    top->Read_Timer();
    reader.card.clear();
    cursor.moves.clear();
    swingTo(600);
    EXPECT_EQ(reader.reads, 2);
    EXPECT_EQ(top->selectedRow, 0);
    EXPECT_EQ(rosterOnDisk(), afterFirst);
    ASSERT_FALSE(cursor.moves.empty());
    EXPECT_EQ(cursor.moves.back().x, 450);
    EXPECT_EQ(markers(0), ".X...");
}

TEST_F(Swing, JustAfterMidnightReadsTheCard) {
    reader.card = A;
    clock.set(2026, 12, 8, 2, 86399.0);
    swingTo(600);  // lastTouchTime 86399
    ASSERT_EQ(reader.reads, 1);
    clock.advance(1.2);  // 00:00:00.2 the next day: the difference is negative
    reader.card = B;
    swingTo(600);
    EXPECT_EQ(reader.reads, 2);
    EXPECT_EQ(top->currentIDm, B);
    EXPECT_EQ(top->selectedRow, 20);
}

TEST_F(Swing, SecondMemberWhileFirstIsOrange) {
    reader.card = A;
    swingTo(600);
    clock.advance(2.1);
    reader.card = B;
    swingTo(600);
    EXPECT_EQ(top->selectedRow, 20);
    EXPECT_EQ(top->screen().label2Color[0], kOrange);
    EXPECT_EQ(top->screen().label2Color[1], kOrange);
}

TEST_F(Swing, HoldOnlyFromJugyoIntoZaishitsu) {
    // C walks left from 帰宅 to 在室: only the last step sets the hold.
    reader.card = C;
    for (int i = 0; i < 3; ++i) {
        swingTo(100);
        EXPECT_EQ(top->snapshotHold, 0) << "step " << i;
    }
    swingTo(100);
    EXPECT_EQ(markers(2), "X....");
    EXPECT_EQ(top->snapshotHold, 1);
}

TEST_F(Swing, LastMarkedCellWins) {
    writeRoster({"D,1,0,1,0,0,,,," + A});
    top = nullptr;
    load();
    clock.advance(3);
    reader.card = A;
    swingTo(600);
    EXPECT_EQ(markers(0), "X..X.");
}

TEST_F(Swing, EmptyIdmNeverSelectsABlankRow) {
    // Within 2 s of startup no card is read and currentIDm is still empty;
    // the empty IDm field of a row must not match it.
    writeRoster({"NoCard,1,0,0,0,0,,,,", "A,1,0,0,0,0,,,," + A});
    top = nullptr;
    load();
    swingTo(600);
    EXPECT_EQ(top->selectedRow, 0);
    EXPECT_EQ(markers(0), "X....");
}

// ---- what the file keeps --------------------------------------------------

TEST_F(Swing, RecordsBeyondTenAndAPartialTailAreKeptByteForByte) {
    std::vector<std::string> lines;
    for (int i = 0; i < 10; ++i) lines.push_back("M" + std::to_string(i) + ",1,0,0,0,0,,,," + std::string(15, 'A') + char('0' + i));
    std::string bytes = fakes::rosterBytes(lines) + fakes::cp932("十一番目,0,1,0,0,0,,,古い,EEEEEEEEEEEEEEEE") + "\x81\r\n" +
                        "partial,1\r\n";
    fakes::writeFile(rosterPath(), bytes);
    top = nullptr;
    load();
    clock.advance(3);
    reader.card = std::string(15, 'A') + "3";
    swingTo(600);
    auto after = rosterOnDisk();
    lines[3] = "M3,0,1,0,0,0,,,2026年12月08日(火)09時00分06秒," + std::string(15, 'A') + "3";
    EXPECT_EQ(after, fakes::rosterBytes(lines) + fakes::cp932("十一番目,0,1,0,0,0,,,古い,EEEEEEEEEEEEEEEE") + "\x81\r\n" +
                         "partial,1\r\n");
}

TEST_F(Swing, TrailingEmptyLineIsDroppedOnRewrite) {
    fakes::writeFile(rosterPath(), original + "\r\n");
    top = nullptr;
    load();
    clock.advance(3);
    reader.card = C;
    swingTo(600);
    EXPECT_EQ(roster::parseLines(rosterOnDisk()).size(), 3u);
    EXPECT_EQ(rosterOnDisk().substr(rosterOnDisk().size() - 2), "\r\n");
    EXPECT_NE(rosterOnDisk().substr(rosterOnDisk().size() - 4), "\r\n\r\n");
}

TEST_F(Swing, FailedWriteIsShownKeepsTheScreenAndIsRetried) {
    std::filesystem::create_directory(dir.path() / "state_data.txt.new");
    reader.card = A;
    swingTo(600);
    EXPECT_EQ(markers(0), ".X...") << "the screen keeps the move";
    EXPECT_EQ(rosterOnDisk(), original);
    EXPECT_FALSE(top->screen().warning.empty());
    EXPECT_FALSE(log.messages.empty());
    std::filesystem::remove(dir.path() / "state_data.txt.new");
    swingTo(600);
    EXPECT_EQ(markers(0), "..X..");
    EXPECT_EQ(roster::parseLines(rosterOnDisk())[0], fakes::cp932("メンバーA,0,0,1,0,0,,,2026年12月08日(火)09時00分03秒," + A));
    EXPECT_TRUE(top->screen().warning.empty());
}

// ---- registrations while the board runs ------------------------------------

TEST_F(Swing, RegistrationShowsUpWithinASecondAndSurvivesTheNextSwing) {
    fakes::writeFile(rosterPath(), original + fakes::cp932("新人,1,0,0,0,0,,,,DDDDDDDDDDDDDDDD") + "\r\n");
    top->clock1_Timer();
    EXPECT_EQ(top->screen().label2[3], "新人");
    EXPECT_EQ(markers(3), "X....");
    EXPECT_EQ(top->rosterFieldCount, 40);
    reader.card = A;
    swingTo(600);
    auto lines = roster::parseLines(rosterOnDisk());
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[3], fakes::cp932("新人,1,0,0,0,0,,,,DDDDDDDDDDDDDDDD"));
}

TEST_F(Swing, DeletedMemberIsGoneAndNotWrittenBack) {
    auto lines = roster::parseLines(original);
    fakes::writeFile(rosterPath(), lines[0] + "\r\n" + lines[2] + "\r\n");
    top->clock1_Timer();
    EXPECT_EQ(top->screen().label2[1], "C");
    EXPECT_EQ(top->screen().label2[2], "");
    reader.card = C;
    swingTo(100);
    auto after = roster::parseLines(rosterOnDisk());
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[1], "C,0,0,0,1,0,,," + fakes::cp932("2026年12月08日(火)09時00分03秒") + "," + C);
}

TEST_F(Swing, SelectedMemberFollowsTheirRowWhenTheFileChanges) {
    reader.card = B;
    swingTo(600);
    ASSERT_EQ(top->selectedRow, 20);
    auto lines = roster::parseLines(rosterOnDisk());
    fakes::writeFile(rosterPath(), lines[1] + "\r\n" + lines[2] + "\r\n");  // A deleted
    top->clock1_Timer();
    EXPECT_EQ(top->selectedRow, 10);
    swingTo(600);  // B keeps moving, from its new row
    EXPECT_EQ(markers(0), "...X.");
}

TEST_F(Swing, ChangeWrittenDuringTheSwingIsNotOverwritten) {
    // The other program writes between the board's check and its rewrite.
    const std::string added = fakes::cp932("新人,1,0,0,0,0,,,,DDDDDDDDDDDDDDDD") + "\r\n";
    struct RacingReader final : reader::CardRW {
        std::function<void()> race;
        void FelicaRWOpen() override {}
        void FelicaRWClose() override {}
        std::int32_t RoviviDOm(char* b1, char*) override {
            race();
            std::string idm = "AAAAAAAAAAAAAAAA";
            std::copy(idm.begin(), idm.end(), b1);
            b1[16] = 0;
            return 0;
        }
    } racing;
    racing.race = [&] { fakes::writeFile(rosterPath(), original + added); };
    top = std::make_unique<board::Board>(
        board::BoardPorts{clock, cursor, racing, pump, window, http, desktop, log, dir.path(), "camera"});
    top->Form_Load();
    clock.advance(3);
    swingTo(600);
    auto lines = roster::parseLines(rosterOnDisk());
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], fakes::cp932("メンバーA,0,1,0,0,0,,,2026年12月08日(火)09時00分06秒," + A));
    EXPECT_EQ(lines[3] + "\r\n", added);
}

// ---- rounding and highlight expiry -------------------------------------------

struct ExpiryCase {
    double touch;
    std::int32_t stored;
    double lastLit;   // a tick here still keeps the highlight
    double firstOff;  // the first tick (100 ms grid) that ends it
};

class Expiry : public Swing, public ::testing::WithParamInterface<ExpiryCase> {};

TEST_P(Expiry, EndsAtTheFirstTickMoreThanOneAndAHalfSecondsAfterTheStoredTime) {
    const auto& c = GetParam();
    reader.card = A;
    clock.setSeconds(c.touch);
    swingTo(600);
    ASSERT_EQ(top->lastTouchTime, c.stored);
    clock.setSeconds(c.lastLit);
    top->Read_Timer();
    EXPECT_EQ(top->selectedRow, 10);
    EXPECT_EQ(top->screen().label2Color[0], kOrange);
    clock.setSeconds(c.firstOff);
    top->Read_Timer();
    EXPECT_EQ(top->selectedRow, 0);
    EXPECT_EQ(top->screen().label2Color[0], kBlack);
    EXPECT_EQ(top->screen().textColor[cellIndex(0, 1)], kBlack);
    EXPECT_EQ(top->screen().label1Color[1], kBlack);
}

INSTANTIATE_TEST_SUITE_P(Board, Expiry,
                         ::testing::Values(ExpiryCase{100.4, 100, 101.5, 101.6},  // exactly 1.5 s keeps it
                                           ExpiryCase{100.5, 100, 101.5, 101.6},
                                           ExpiryCase{100.6, 101, 102.5, 102.6},
                                           ExpiryCase{101.5, 102, 103.5, 103.6},
                                           // across midnight the difference wraps by a day
                                           ExpiryCase{86399.0, 86399, 0.5, 0.6}));

TEST(Rounding, HalvesGoToTheEvenNeighbour) {
    EXPECT_EQ(board::roundHalfEven(100.4), 100);
    EXPECT_EQ(board::roundHalfEven(100.5), 100);
    EXPECT_EQ(board::roundHalfEven(101.5), 102);
    EXPECT_EQ(board::roundHalfEven(100.6), 101);
    EXPECT_EQ(board::roundHalfEven(0.5), 0);
}

TEST(Stamp, FormatAndWeekdays) {
    plat::LocalTime t{2026, 12, 8, 2, 9, 5, 7, 0};
    EXPECT_EQ(board::changeStamp(t), "2026年12月08日(火)09時05分07秒");
    t.weekday = 0;
    EXPECT_NE(board::changeStamp(t).find("(日)"), std::string::npos);
    t.weekday = 6;
    EXPECT_NE(board::changeStamp(t).find("(土)"), std::string::npos);
}

TEST_F(Swing, ClockTickWritesTimeThenDate) {
    clock.set(2026, 12, 8, 2, 9 * 3600 + 5 * 60 + 7);
    top->clock1_Timer();
    EXPECT_EQ(top->screen().label3, "9:05:07");
    EXPECT_EQ(top->screen().label4, "2026/12/08");
}

}  // namespace
