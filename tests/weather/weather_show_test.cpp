#include <gtest/gtest.h>

#include "fakes.h"

namespace {

using board::cellIndex;
using board::kStateMarker;
using board::kWeatherCard1;
using board::kWeatherCard2;

const std::string M = "0123456789ABCDEF";  // a member's card
const std::string kTitle = "Macromedia Flash Player 7";
constexpr board::Desktop::WindowId kPlayer = 77;

// Loaded at 09:00:00 on Tuesday 8 December 2026; the first swing comes 3 s
// later, so the card is read.
class WeatherShow : public fakes::BoardFixture {
protected:
    void SetUp() override {
        writeRoster({"甲,1,0,0,0,0,,,," + M, "乙,0,1,0,0,0,,,,FEDCBA9876543210"});
        load();
        clock.advance(3);
        desktop.player = kPlayer;
        journal.entries.clear();
        original = rosterOnDisk();
    }

    std::string content() const { return (dir.path() / "tenkimulti" / "0124.swf").string(); }
    std::size_t shows() const { return journal.count("open " + content()); }
    std::string at(std::uint32_t offset) const { return " @" + std::to_string(start + offset); }

    // A swing with `card` on the reader; `start` is the counter when it began.
    void swingWith(std::string_view card, int x = 551) {
        reader.card = std::string(card);
        start = clock.milliseconds();
        swingTo(x);
    }

    // The desktop calls and the focus hand-back, in order.
    std::vector<std::string> desktopCalls() const {
        std::vector<std::string> out;
        for (const auto& e : journal.entries)
            for (const char* p : {"open ", "find ", "activate ", "ctrl+", "close ", "restoreFocus", "focusKeySink"})
                if (e.rfind(p, 0) == 0) out.push_back(e);
        return out;
    }

    std::string markers(int row) const {
        std::string s;
        for (int c = 0; c < board::kStates; ++c) s += top->screen().text[cellIndex(row, c)] == kStateMarker ? 'X' : '.';
        return s;
    }

    std::uint32_t start = 0;
    std::string original;
};

struct CardCase {
    const char* name;
    std::string_view card;
    bool starts;
};

class WeatherCards : public WeatherShow, public ::testing::WithParamInterface<CardCase> {};

TEST_P(WeatherCards, OnlyTheExactIdmsStartTheShow) {
    swingWith(GetParam().card);
    EXPECT_EQ(shows(), GetParam().starts ? 1u : 0u);
    EXPECT_EQ(top->showRunning, 0);
    EXPECT_EQ(pump.waited, GetParam().starts ? 16000u : 0u);
    EXPECT_EQ(rosterOnDisk(), original) << "no member: the swing ends at the lookup";
}

INSTANTIATE_TEST_SUITE_P(Board, WeatherCards,
                         ::testing::Values(CardCase{"first", kWeatherCard1, true},
                                           CardCase{"second", kWeatherCard2, true},
                                           CardCase{"firstLowerCaseLetter", "3326b5F6B8B7E1D6", false},
                                           CardCase{"secondLowerCaseLetter", "5227C5D8D1E0F1c8", false},
                                           CardCase{"noCard", "", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WeatherShow, ChordsAtThreeAndSixSecondsCloseAtSixteen) {
    swingWith(kWeatherCard1);
    const std::string player = std::to_string(kPlayer);
    EXPECT_EQ(desktopCalls(), (std::vector<std::string>{
                                  "open " + content(),
                                  "find " + kTitle, "activate " + player, "ctrl+f" + at(3000),
                                  "find " + kTitle, "activate " + player, "ctrl+Return" + at(6000),
                                  "find " + kTitle, "close " + player + at(16000),
                                  "restoreFocus", "focusKeySink",
                              }));
    EXPECT_TRUE(std::filesystem::path(content()).is_absolute()) << "the opener runs in another folder";
    EXPECT_TRUE(log.messages.empty());
}

TEST_F(WeatherShow, WithoutAPlayerWindowTheChordsGoToTheFocusAndNothingIsClosed) {
    desktop.player = 0;
    swingWith(kWeatherCard2);
    EXPECT_EQ(desktopCalls(), (std::vector<std::string>{
                                  "open " + content(),
                                  "find " + kTitle, "ctrl+f" + at(3000),
                                  "find " + kTitle, "ctrl+Return" + at(6000),
                                  "find " + kTitle,
                                  "restoreFocus", "focusKeySink",
                              }));
    EXPECT_EQ(top->showRunning, 0);
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_NE(log.messages[0].find(kTitle), std::string::npos) << log.messages[0];
}

TEST_F(WeatherShow, FailedOpenIsReportedAndTheShowStillRunsItsCourse) {
    desktop.openOk = false;
    swingWith(kWeatherCard1);
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_NE(log.messages[0].find("cannot open"), std::string::npos) << log.messages[0];
    EXPECT_EQ(journal.count("ctrl+f" + at(3000)), 1u);
    EXPECT_EQ(journal.count("close " + std::to_string(kPlayer) + at(16000)), 1u);
    EXPECT_EQ(top->showRunning, 0);
}

TEST_F(WeatherShow, FlagsStaySetThroughTheWaits) {
    std::vector<std::pair<int, int>> seen;  // (showRunning, selectorActive)
    for (std::uint32_t t : {1000u, 4000u, 12000u})
        pump.at(clock.milliseconds() + t, [&] { seen.emplace_back(top->showRunning, top->selectorActive); });
    swingWith(kWeatherCard1);
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{1, 1}, {1, 1}, {1, 1}}));
    EXPECT_EQ(top->showRunning, 0);
    EXPECT_EQ(top->selectorActive, 0);
}

// Swings handled inside the waits: the weather card starts no second show,
// a member's card is handled as usual, and the outer swing then goes on
// with the IDm that the inner one left behind.
TEST_F(WeatherShow, SwingsDuringTheShowRunTheirNormalCourse) {
    const std::uint32_t t0 = clock.milliseconds();
    std::string rosterInside;
    pump.at(t0 + 2000, [&] {
        reader.card = std::string(kWeatherCard1);
        swingTo(551);
        EXPECT_EQ(shows(), 1u) << "no second show";
        EXPECT_EQ(cursor.at.x, board::kPinX) << "no member: the cursor goes home";
    });
    pump.at(t0 + 5000, [&] {
        reader.card = M;
        swingTo(551);
        rosterInside = rosterOnDisk();
    });
    swingWith(kWeatherCard1);
    EXPECT_EQ(shows(), 1u);
    EXPECT_EQ(rosterInside.substr(0, rosterInside.find('\r')), fakes::cp932("甲,0,1,0,0,0,,,2026年12月08日(火)09時00分09秒," + M))
        << "the swing inside the show moved the member and rewrote the roster";
    EXPECT_EQ(markers(0), "..X..") << "the outer swing selects by the IDm read inside the show";
    EXPECT_EQ(top->showRunning, 0);
}

struct AfterCase {
    const char* name;
    bool memberSelectedBefore;
    bool readTickDuringShow;  // the 100 ms Read timer ends the selection
    std::string markersAfter;
    bool rewritten;
};

class AfterTheShow : public WeatherShow, public ::testing::WithParamInterface<AfterCase> {};

TEST_P(AfterTheShow, TheLookupFindsNoMemberUnlessOneIsStillSelected) {
    const auto& c = GetParam();
    if (c.memberSelectedBefore) {
        reader.card = M;
        swingTo(551);  // 甲 from 在室 to 授業
        clock.advance(2.5);
    }
    const std::string before = rosterOnDisk();
    if (c.readTickDuringShow) pump.at(clock.milliseconds() + 2000, [&] { top->Read_Timer(); });
    cursor.moves.clear();
    swingWith(kWeatherCard1);
    EXPECT_EQ(shows(), 1u);
    EXPECT_EQ(markers(0), c.markersAfter);
    EXPECT_EQ(rosterOnDisk() != before, c.rewritten);
    ASSERT_FALSE(cursor.moves.empty());
    EXPECT_EQ(cursor.moves.back().x, board::kPinX);
    EXPECT_EQ(cursor.moves.back().y, board::kPinY);
    EXPECT_EQ(top->selectorActive, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Board, AfterTheShow,
    ::testing::Values(AfterCase{"nobodySelected", false, false, "X....", false},
                      AfterCase{"memberStillSelected", true, false, "..X..", true},
                      AfterCase{"selectionEndedDuringTheShow", true, true, ".X...", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WeatherShow, WeatherCardOfAMemberShowsThenMovesThatMember) {
    writeRoster({"甲,1,0,0,0,0,,,," + M, "気象係,1,0,0,0,0,,,," + std::string(kWeatherCard1)});
    load();
    clock.advance(3);
    journal.entries.clear();
    swingWith(kWeatherCard1);
    EXPECT_EQ(shows(), 1u);
    EXPECT_EQ(markers(1), ".X...");
    EXPECT_EQ(top->selectedRow, 20);
    const auto lines = roster::parseLines(rosterOnDisk());
    ASSERT_EQ(lines.size(), 2u);
    // Swung at 09:00:06: moved and stamped once the 16 s show was over.
    EXPECT_EQ(lines[1], fakes::cp932("気象係,0,1,0,0,0,,,2026年12月08日(火)09時00分22秒," + std::string(kWeatherCard1)));
}

TEST_F(WeatherShow, WeatherCardLeftOnTheReaderStartsTheShowAgain) {
    swingWith(kWeatherCard1);
    clock.advance(0.5);
    swingWith(kWeatherCard1);
    EXPECT_EQ(shows(), 2u) << "the show does not renew lastTouchTime, so the card is read again";
}

TEST_F(WeatherShow, MinuteTickDuringTheShowLeavesTheReaderAlone) {
    pump.at(clock.milliseconds() + 4000, [&] { top->tmTenki_Timer(); });
    swingWith(kWeatherCard1);
    EXPECT_EQ(journal.count("FelicaRWClose"), 0u);
    EXPECT_EQ(journal.count("FelicaRWOpen"), 0u);
    top->tmTenki_Timer();  // after the show the refresh runs again
    EXPECT_EQ(journal.count("FelicaRWClose"), 1u);
    EXPECT_EQ(journal.count("FelicaRWOpen"), 1u);
}

}  // namespace
