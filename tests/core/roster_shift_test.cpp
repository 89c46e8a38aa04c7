// Records that are not one line of ten fields: the board reads the file as
// one stream of fields grouped by ten, so such a line shifts every later
// record. Those rows go back to the file exactly as they were read, and no
// card selects them; rows that are whole lines are written as usual.
#include <gtest/gtest.h>

#include "fakes.h"

namespace {

const std::string A = "AAAAAAAAAAAAAAAA";
const std::string B = "BBBBBBBBBBBBBBBB";
const std::string C = "CCCCCCCCCCCCCCCC";

struct ShiftCase {
    const char* name;
    std::string before;  // file bytes
    std::string afterNightly;
    std::string swingCard;  // a card whose IDm the file holds
    bool swingSelects;
};

const ShiftCase kCases[] = {
    // Eleven fields on the first line: every row is shifted, nothing matches.
    {"commaInFirstName", "Yamada,Taro,1,0,0,0,0,,,," + A + "\r\nB,0,1,0,0,0,,,," + B + "\r\n",
     "Yamada,Taro,1,0,0,0,0,,,," + A + "\r\nB,0,1,0,0,0,,,," + B + "\r\n", B, false},
    // Eleven fields, then nine: the rows realign after the second line.
    {"realignedAfterAShortLine",
     "Yamada,Taro,1,0,0,0,0,,,," + A + "\r\nB,0,1,0,0,0,,," + B + "\r\nC,0,1,0,0,0,,,," + C + "\r\n",
     "Yamada,Taro,1,0,0,0,0,,,," + A + "\r\nB,0,1,0,0,0,,," + B + "\r\nC,0,0,0,0,1,,,," + C + "\r\n", C, true},
    // The nine-field line's IDm lands in a shifted row: it selects nothing.
    {"shiftedRowHoldsACardsIdm",
     "Yamada,Taro,1,0,0,0,0,,,," + A + "\r\nB,0,1,0,0,0,,," + B + "\r\n",
     "Yamada,Taro,1,0,0,0,0,,,," + A + "\r\nB,0,1,0,0,0,,," + B + "\r\n", B, false},
    {"shortLineInTheMiddle",
     "A,1,0,0,0,0,,,," + A + "\r\nB,0,1\r\nC,1,0,0,0,0,,,," + C + "\r\n",
     "A,0,0,0,0,1,,,," + A + "\r\nB,0,1\r\nC,1,0,0,0,0,,,," + C + "\r\n", C, false},
    // Whole lines with other line ends are records; they get CR LF.
    {"bareLineFeedAndNoFinalLineEnd", "A,1,0,0,0,0,,,," + A + "\nB,0,1,0,0,0,,,," + B,
     "A,0,0,0,0,1,,,," + A + "\r\nB,0,0,0,0,1,,,," + B + "\r\n", B, true},
    {"commaAtTheVeryEnd", "A,1,0,0,0,0,,,," + A + ",", "A,1,0,0,0,0,,,," + A + ",", A, false},
};

class ShiftedRecords : public fakes::BoardFixture, public ::testing::WithParamInterface<ShiftCase> {};

TEST_P(ShiftedRecords, AreKeptAsTheyWereAndSelectNobody) {
    const ShiftCase& c = GetParam();
    fakes::writeFile(rosterPath(), c.before);
    load();
    top->NightlyReset();
    EXPECT_EQ(rosterOnDisk(), c.afterNightly);

    clock.advance(3);
    reader.card = c.swingCard;
    swingTo(600);
    if (c.swingSelects) {
        EXPECT_GT(top->selectedRow, 0);
        EXPECT_NE(rosterOnDisk(), c.afterNightly);
    } else {
        EXPECT_EQ(top->selectedRow, 0);
        EXPECT_EQ(rosterOnDisk(), c.afterNightly);
    }
    EXPECT_TRUE(top->screen().warning.empty());
}

INSTANTIATE_TEST_SUITE_P(Roster, ShiftedRecords, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
