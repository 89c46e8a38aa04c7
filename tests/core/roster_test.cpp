#include <gtest/gtest.h>

#include "fakes.h"
#include "roster/roster.h"

namespace {

using fakes::cp932;
using fakes::rosterBytes;

const std::string kIdmA = "0123456789ABCDEF";

struct StreamCase {
    const char* name;
    std::string bytes;
    std::size_t count;         // fields read
    std::string tail;          // bytes kept after the board's rows
};

class FieldStreamTest : public ::testing::TestWithParam<StreamCase> {};

TEST_P(FieldStreamTest, CountsFieldsAndKeepsTail) {
    const auto& c = GetParam();
    auto f = roster::parseFields(c.bytes, roster::kStartupFieldLimit);
    EXPECT_EQ(f.count(), c.count);
    EXPECT_EQ(f.tail, c.tail);
}

std::string tenRecords() {
    std::string s;
    for (int i = 0; i < 10; ++i) s += "M" + std::to_string(i) + ",1,0,0,0,0,,,,ID" + std::to_string(i) + "\r\n";
    return s;
}

INSTANTIATE_TEST_SUITE_P(
    Roster, FieldStreamTest,
    ::testing::Values(
        StreamCase{"empty", "", 0, ""},
        StreamCase{"oneRecord", "A,1,0,0,0,0,,,," + kIdmA + "\r\n", 10, ""},
        // The empty field of a trailing empty line is read, then dropped on rewrite.
        StreamCase{"trailingEmptyLine", "A,1,0,0,0,0,,,," + kIdmA + "\r\n\r\n", 11, ""},
        StreamCase{"onlyEmptyLine", "\r\n", 1, ""},
        StreamCase{"exactlyTen", tenRecords(), 100, ""},
        StreamCase{"eleventhKept", tenRecords() + "X,0,1,0,0,0,,,s,IDX\r\n", 110, "X,0,1,0,0,0,,,s,IDX\r\n"},
        StreamCase{"eleventhAndEmptyLine", tenRecords() + "X,0,1,0,0,0,,,s,IDX\r\n\r\n", 111,
                   "X,0,1,0,0,0,,,s,IDX\r\n"},
        StreamCase{"partialTailKept", "A,1,0,0,0,0,,,,ID\r\nB,0,1\r\n", 13, "B,0,1\r\n"},
        StreamCase{"partialTailNoLineEnd", "A,1,0,0,0,0,,,,ID\r\nB,0", 12, "B,0"},
        StreamCase{"bareLineFeeds", "A,1,0,0,0,0,,,,ID\nB,0,0,0,0,1,,,,ID2\n", 20, ""},
        // Bytes that do not decode are kept as they are.
        StreamCase{"undecodableTail", "A,1,0,0,0,0,,,,ID\r\n\x81\xFF,1\r\n", 12, "\x81\xFF,1\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FieldStream, GroupsByTenWhateverTheLineEnds) {
    // A name with a comma shifts every later record: the board groups by ten.
    auto f = roster::parseFields("A,x,1,0,0,0,0,,,,ID\r\nB,1,0,0,0,0,,,,ID2\r\n", 501);
    ASSERT_EQ(f.count(), 21u);
    EXPECT_EQ(f.at(9), "");  // record 0 ends before its IDm
    EXPECT_EQ(f.at(10), "ID");
    EXPECT_EQ(f.at(11), "B");
    EXPECT_EQ(f.at(500), "");  // beyond the count reads as empty
}

TEST(FieldStream, HonoursTheLimit) {
    std::string many;
    for (int i = 0; i < 60; ++i) many += "N,1,0,0,0,0,,,,ID\r\n";
    auto f = roster::parseFields(many, roster::kStatusPageFieldLimit);
    EXPECT_EQ(f.count(), 101u);
    EXPECT_EQ(f.totalCount, 600u);
}

TEST(FieldStream, JapaneseNamesStayCp932Bytes) {
    const std::string bytes = rosterBytes({"メンバーＡ,1,0,0,0,0,,,2026年12月08日(火)09時05分07秒," + kIdmA});
    auto f = roster::parseFields(bytes, 501);
    ASSERT_EQ(f.count(), 10u);
    EXPECT_EQ(f.at(0), cp932("メンバーＡ"));
    EXPECT_EQ(roster::toDisplay(f.at(0)), "メンバーＡ");
    EXPECT_EQ(roster::toDisplay(f.at(8)), "2026年12月08日(火)09時05分07秒");
}

TEST(Lines, EmptyLineInsideIsAnEntryFinalLineEndIsNot) {
    EXPECT_EQ(roster::parseLines("a\r\n\r\nb\r\n"), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(roster::parseLines("a\r\nb"), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(roster::parseLines("").empty());
    EXPECT_EQ(roster::joinLines({"a", "", "b"}), "a\r\n\r\nb\r\n");
}

TEST(Display, UndecodableBytesDoNotLoseTheRest) {
    EXPECT_EQ(roster::toDisplay(cp932("名前") + "\xFF" + "x"), "名前\xEF\xBF\xBDx");
    // Backslash and tilde keep their ASCII meaning in code page 932.
    EXPECT_EQ(roster::toDisplay("a\\b~"), "a\\b~");
    EXPECT_EQ(roster::toDisplay("\xB1\xB2"), "ｱｲ");  // half-width katakana
    EXPECT_FALSE(roster::toFileBytes("\xF0\x9F\x98\x80").has_value());  // an emoji has no CP932 form
}

class RosterFileTest : public ::testing::Test {
protected:
    fakes::TempDir dir;
    roster::RosterFile file{dir.path() / "state_data.txt"};
};

TEST_F(RosterFileTest, MissingFileReadsEmptyAndFirstWriteCreatesIt) {
    auto bytes = file.read();
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(*bytes, "");
    ASSERT_TRUE(file.write("A\r\n"));
    EXPECT_EQ(fakes::readFile(file.path()), "A\r\n");
}

TEST_F(RosterFileTest, FailedWriteLeavesTheOldFileAndSaysWhy) {
    ASSERT_TRUE(file.write("old\r\n"));
    // The temporary name taken by a folder: the write cannot even begin.
    std::filesystem::create_directory(dir.path() / "state_data.txt.new");
    std::string error;
    EXPECT_FALSE(file.write("new\r\n", &error));
    EXPECT_NE(error.find("state_data.txt"), std::string::npos);
    EXPECT_EQ(fakes::readFile(file.path()), "old\r\n");
}

TEST_F(RosterFileTest, UnreadableIsNotEmpty) {
    std::filesystem::create_directory(file.path());  // a folder where the file should be
    std::string error;
    EXPECT_FALSE(file.read(&error).has_value());
    EXPECT_FALSE(error.empty());
}

TEST_F(RosterFileTest, LockIsHeldAndReleased) {
    {
        auto lock = file.lock();
        EXPECT_TRUE(lock.held());
    }
    auto again = file.lock();
    EXPECT_TRUE(again.held());
}

}  // namespace
