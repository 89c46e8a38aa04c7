// Code page 932 as the board PC writes it, identical on both platforms:
// the same characters give the same bytes, the same bytes the same text,
// and whatever one side refuses the other refuses too.
#include <gtest/gtest.h>

#include "fakes.h"
#include "platform/platform.h"
#include "roster/roster.h"

namespace {

struct Both {
    const char* name;
    std::string utf8;
    std::string cp932;
};

void PrintTo(const Both& c, std::ostream* os) { *os << c.name; }

class Cp932BothWays : public ::testing::TestWithParam<Both> {};

TEST_P(Cp932BothWays, EncodesAndDecodes) {
    const auto& c = GetParam();
    auto bytes = plat::utf8ToCp932(c.utf8);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(*bytes, c.cp932);
    auto text = plat::cp932ToUtf8(c.cp932);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, c.utf8);
}

INSTANTIATE_TEST_SUITE_P(
    Platform, Cp932BothWays,
    ::testing::Values(
        Both{"empty", "", ""},
        Both{"fullwidthTilde", "～", "\x81\x60"},
        Both{"halfwidthKatakana", "ｱｲｳｴｵﾞﾟｰ", "\xB1\xB2\xB3\xB4\xB5\xDE\xDF\xB0"},
        Both{"stateMarker", "〆", "\x81\x59"},
        Both{"headers", "在室", "\x8D\xDD\x8E\xBA"},
        // Trail byte 0x5C: a backslash to any code that splits bytes naively.
        Both{"trailBackslash", "ソ表能", "\x83\x5C\x95\x5C\x94\x5C"},
        Both{"asciiBackslashAndTilde", "a\\b~", "a\\b~"},
        Both{"fullwidthReverseSolidus", "＼", "\x81\x5F"},
        Both{"parallelTo", "∥", "\x81\x61"},
        Both{"fullwidthMinus", "－", "\x81\x7C"},
        Both{"fullwidthNot", "￢", "\x81\xCA"},
        Both{"necRow13", "①Ⅰ", "\x87\x40\x87\x54"},
        Both{"ibmExtension", "髙", "\xFB\xFC"},
        Both{"userDefinedArea", "\xEE\x80\x80", "\xF0\x40"},
        Both{"nulInside", std::string("a\0b", 3), std::string("a\0b", 3)},
        Both{"rosterLine", "ﾔﾏﾀﾞ～太郎,1,0,0,0,0,,,,0123456789ABCDEF",
             "\xD4\xCF\xC0\xDE\x81\x60\x91\xBE\x98\x59,1,0,0,0,0,,,,0123456789ABCDEF"}),
    [](const auto& info) { return std::string(info.param.name); });

struct OneWay {
    const char* name;
    std::string utf8;
    std::string cp932;
};

void PrintTo(const OneWay& c, std::ostream* os) { *os << c.name; }

// Characters that code page 932 stores under another code point: written,
// they read back as the Microsoft form (which is what the board shows).
class Cp932Folds : public ::testing::TestWithParam<OneWay> {};

TEST_P(Cp932Folds, WriteTheSameBytesOnEitherPlatform) {
    const auto& c = GetParam();
    auto bytes = plat::utf8ToCp932(c.utf8);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(*bytes, c.cp932);
    auto back = plat::cp932ToUtf8(*bytes);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(plat::utf8ToCp932(*back), c.cp932) << "the form read back is stable";
}

INSTANTIATE_TEST_SUITE_P(Platform, Cp932Folds,
                         ::testing::Values(OneWay{"waveDash", "〜", "\x81\x60"},
                                           OneWay{"doubleVerticalLine", "‖", "\x81\x61"},
                                           OneWay{"minusSign", "−", "\x81\x7C"},
                                           OneWay{"emDash", "—", "\x81\x5C"},
                                           OneWay{"cent", "¢", "\x81\x91"},
                                           OneWay{"pound", "£", "\x81\x92"},
                                           OneWay{"not", "¬", "\x81\xCA"},
                                           OneWay{"yen", "¥", "\x5C"},
                                           OneWay{"overline", "‾", "\x7E"},
                                           // NEC-selected IBM duplicate: read from either code,
                                           // written as the NEC one.
                                           OneWay{"because", "∵", "\x81\xE6"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Cp932, DuplicateCodesReadAsOneCharacter) {
    EXPECT_EQ(plat::cp932ToUtf8("\x87\x9A"), "∵");
    EXPECT_EQ(plat::cp932ToUtf8("\xEE\xEF"), "ⅰ");
    EXPECT_EQ(plat::cp932ToUtf8("\xFA\x40"), "ⅰ");
}

struct Refused {
    const char* name;
    std::string input;
};

void PrintTo(const Refused& c, std::ostream* os) { *os << c.name; }

class Cp932RefusesBytes : public ::testing::TestWithParam<Refused> {};

TEST_P(Cp932RefusesBytes, InsteadOfGuessing) { EXPECT_FALSE(plat::cp932ToUtf8(GetParam().input).has_value()); }

INSTANTIATE_TEST_SUITE_P(Platform, Cp932RefusesBytes,
                         ::testing::Values(Refused{"loneLeadAtTheEnd", "ab\x82"},
                                           Refused{"leadBeforeLineEnd", "\x82\r\n"},
                                           Refused{"trailOutOfRange", "\x81\x20"},
                                           Refused{"unassignedRow", "\x85\x40"},
                                           Refused{"stray80", "a\x80"},
                                           Refused{"strayA0", "\xA0"},
                                           Refused{"strayFD", "\xFD"},
                                           Refused{"strayFF", "\xFF"}),
                         [](const auto& info) { return std::string(info.param.name); });

class Cp932RefusesText : public ::testing::TestWithParam<Refused> {};

TEST_P(Cp932RefusesText, InsteadOfSubstituting) { EXPECT_FALSE(plat::utf8ToCp932(GetParam().input).has_value()); }

INSTANTIATE_TEST_SUITE_P(Platform, Cp932RefusesText,
                         ::testing::Values(
                             Refused{"emoji", "a\xF0\x9F\x98\x80"},
                             // Windows would "best fit" these to e and |.
                             Refused{"eAcute", "Caf\xC3\xA9"}, Refused{"brokenBar", "\xC2\xA6"},
                             Refused{"hangul", "한"},
                             Refused{"truncatedUtf8", "a\xC3"},
                             Refused{"encodedSurrogate", "\xED\xA0\x80"},
                             // What the stray bytes 0x80, 0xA0, 0xFD-0xFF decode to elsewhere.
                             Refused{"c1Control", "\xC2\x80"}, Refused{"privateF8F0", "\xEF\xA3\xB0"},
                             Refused{"privateF8F3", "\xEF\xA3\xB3"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The roster file itself: names with full-width tilde, half-width katakana
// and 0x5C trail bytes come back byte for byte and display as typed.
class Cp932Roster : public fakes::BoardFixture {};

const std::vector<std::string> kNames = {"ﾔﾏﾀﾞ～ﾀﾛｳ", "ソ表能～", "髙橋①"};
const std::string kIdm = "0123456789ABCDEF";

TEST_F(Cp932Roster, FileRoundTripKeepsTheBytes) {
    roster::RosterFile file(rosterPath());
    std::vector<std::string> lines;
    for (const auto& n : kNames) lines.push_back(fakes::cp932(n + ",1,0,0,0,0,,,," + kIdm));
    const std::string bytes = roster::joinLines(lines);
    ASSERT_TRUE(file.write(bytes));
    auto read = file.read();
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, bytes);
    auto fields = roster::parseFields(*read, roster::kStartupFieldLimit);
    ASSERT_EQ(fields.count(), 30u);
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        EXPECT_EQ(roster::toDisplay(fields.at(10 * i)), kNames[i]);
        EXPECT_EQ(fields.at(10 * i + 9), kIdm);
    }
    EXPECT_EQ(roster::parseLines(*read), lines);
}

TEST_F(Cp932Roster, BoardShowsTheNamesAndWritesThemBack) {
    const std::string kOld = "2026年12月01日(火)08時00分00秒";
    writeRoster({kNames[0] + ",1,0,0,0,0,,,," + kIdm, kNames[1] + ",0,1,0,0,0,,," + kOld + ",BBBBBBBBBBBBBBBB",
                 kNames[2] + ",0,0,0,0,1,,," + kOld + ",CCCCCCCCCCCCCCCC"});
    clock.set(2026, 12, 8, 2, 9 * 3600.0);
    load();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(top->screen().label2[i], kNames[i]);
    clock.advance(3);
    reader.card = kIdm;
    swingTo(board::kPinX + 101);
    EXPECT_EQ(rosterOnDisk(),
              fakes::rosterBytes({kNames[0] + ",0,1,0,0,0,,,2026年12月08日(火)09時00分03秒," + kIdm,
                                  kNames[1] + ",0,1,0,0,0,,," + kOld + ",BBBBBBBBBBBBBBBB",
                                  kNames[2] + ",0,0,0,0,1,,," + kOld + ",CCCCCCCCCCCCCCCC"}));
    EXPECT_TRUE(top->screen().warning.empty());
}

}  // namespace
