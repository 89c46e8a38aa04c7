#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "board/weather/weather_flags.h"
#include "fakes.h"

namespace {

// 20 characters, the 21st, 6 characters, the 28th (UTF-8 here, CP932 in the file).
std::string tenki(const std::string& first20, const std::string& c21, const std::string& c28,
                  const std::string& middle6 = "234567") {
    return first20 + c21 + middle6 + c28 + "\r\n";
}

const std::string kDigits20 = "01234567890123456789";
const std::string kJapanese20 = "今日の天気は晴れ時々曇り明日は雨でしょう";  // 20 double-byte characters
// 10 double-byte characters then ten ones: bytes 21 to 30 are all "1",
// characters 21 and 28 are not.
const std::string kMixed20 = "東京都千代田区の天気" "1111111111";
const std::string kHalfWidth20 = "ﾃﾝｷﾖﾎｳﾊﾚﾉﾁｸﾓﾘｺｳｽｲｶｸﾘ";  // single-byte katakana in CP932

struct FlagCase {
    const char* name;
    std::optional<std::string> text;  // UTF-8; nullopt: no file
    bool set;
};

class WeatherFlags : public ::testing::TestWithParam<FlagCase> {};

TEST_P(WeatherFlags, TwentyFirstOrTwentyEighthCharacterIsOne) {
    const auto& c = GetParam();
    std::optional<std::string> bytes;
    if (c.text) bytes = fakes::cp932(*c.text);
    EXPECT_EQ(board::weatherFlagSet(bytes ? std::optional<std::string_view>(*bytes) : std::nullopt), c.set);
}

INSTANTIATE_TEST_SUITE_P(
    Board, WeatherFlags,
    ::testing::Values(FlagCase{"oneZero", tenki(kDigits20, "1", "0"), true},
                      FlagCase{"zeroOne", tenki(kDigits20, "0", "1"), true},
                      FlagCase{"oneOne", tenki(kDigits20, "1", "1"), true},
                      FlagCase{"zeroZero", tenki(kDigits20, "0", "0"), false},
                      FlagCase{"otherDigits", tenki(kDigits20, "2", "9"), false},
                      FlagCase{"nineNine", tenki(kDigits20, "9", "9", "111111"), false},
                      FlagCase{"letterAndSpace", tenki(kDigits20, "l", " "), false},
                      FlagCase{"japaneseBeforeSet", tenki(kJapanese20, "1", "0", "降水確率三割"), true},
                      FlagCase{"japaneseBeforeSetAt28", tenki(kJapanese20, "0", "1", "降水確率三割"), true},
                      FlagCase{"japaneseBeforeNotSet", tenki(kJapanese20, "0", "0", "降水確率三割"), false},
                      FlagCase{"onesAtTheBytePositionsOnly", tenki(kMixed20, "0", "0", "111111"), false},
                      FlagCase{"halfWidthKatakanaBefore", tenki(kHalfWidth20, "1", "0"), true},
                      FlagCase{"missingFile", std::nullopt, false},
                      FlagCase{"emptyFile", std::string(), false},
                      FlagCase{"twentyCharacters", kDigits20, false},
                      FlagCase{"twentyOneCharactersLastOne", kDigits20 + "1", true},
                      FlagCase{"twentySevenCharacters", kDigits20 + "0234561", false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
