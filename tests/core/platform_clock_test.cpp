// The platform's clocks as the board reads them: the 32-bit millisecond
// counter (and Delay on it, across its wrap), the local wall clock and its
// weekday, the regional time and date texts.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "fakes.h"
#include "platform/platform.h"

namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

// The counter's tick may be as coarse as the system timer (about 16 ms on
// Windows without timeBeginPeriod).
constexpr std::int64_t kTickMs = 32;

std::int64_t msBetween(steady_clock::time_point a, steady_clock::time_point b) {
    return duration_cast<milliseconds>(b - a).count();
}

TEST(MillisecondCounter, MovesForwardWithRealTime) {
    const auto outerStart = steady_clock::now();
    const std::uint32_t first = plat::millisecondCounter();
    const auto innerStart = steady_clock::now();
    std::uint32_t previous = first;
    while (steady_clock::now() - innerStart < 250ms) {
        const std::uint32_t now = plat::millisecondCounter();
        // Modulo 2^32 a step backwards shows up as a huge one.
        ASSERT_LT(static_cast<std::uint32_t>(now - previous), 0x80000000u) << previous << " -> " << now;
        previous = now;
        std::this_thread::sleep_for(1ms);
    }
    const auto innerEnd = steady_clock::now();
    const std::uint32_t last = plat::millisecondCounter();
    const auto outerEnd = steady_clock::now();
    const std::int64_t counted = static_cast<std::uint32_t>(last - first);
    EXPECT_GE(counted + kTickMs, msBetween(innerStart, innerEnd));
    EXPECT_LE(counted, msBetween(outerStart, outerEnd) + kTickMs);
}

// The real counter, shifted so that its first reading is `first`: a wait
// from just before 2^32 crosses the wrap however slow the machine is.
class ShiftedCounter final : public board::Clock {
public:
    explicit ShiftedCounter(std::uint32_t first) : first_(first) {}
    std::vector<std::uint32_t> readings;

    std::uint32_t milliseconds() override {
        const std::uint32_t real = plat::millisecondCounter();
        if (readings.empty()) shift_ = first_ - real;
        readings.push_back(real + shift_);
        return readings.back();
    }
    double secondsSinceMidnight() override { return 9 * 3600.0; }
    plat::LocalTime localTime() override { return plat::localNow(); }
    std::string timeText() override { return ""; }
    std::string dateText() override { return ""; }

private:
    std::uint32_t first_;
    std::uint32_t shift_ = 0;
};

// Real waiting in small steps; a Delay that would never end fails instead.
class SleepingPump final : public board::EventPump {
public:
    int passes = 0;
    void processPending() override {
        ++passes;
        if (steady_clock::now() - start_ > 30s) throw std::runtime_error("Delay did not end");
    }
    void waitFor(std::uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(std::min(ms, 5u))); }

private:
    steady_clock::time_point start_ = steady_clock::now();
};

struct WrapCase {
    const char* name;
    std::uint32_t msBeforeWrap;  // where the counter starts
    std::int32_t delay;
    bool crossesWrap;
};

void PrintTo(const WrapCase& c, std::ostream* os) { *os << c.name; }

class DelayOnTheRealCounter : public ::testing::TestWithParam<WrapCase> {
protected:
    fakes::TempDir dir;
    fakes::Journal journal;
    fakes::FakeClock unusedClock;
    fakes::FakeCursor cursor{journal};
    fakes::FakeReader reader{journal};
    fakes::FakeWindow window{journal};
    fakes::FakeHttp http{journal};
    fakes::FakeDesktop desktop{journal, unusedClock};
    fakes::FakeLog log;
};

TEST_P(DelayOnTheRealCounter, LastsTheWholeTime) {
    const auto& c = GetParam();
    ShiftedCounter clock(static_cast<std::uint32_t>(0u - c.msBeforeWrap));
    SleepingPump pump;
    board::Board top(board::BoardPorts{clock, cursor, reader, pump, window, http, desktop, log, dir.path(), "camera"});

    const auto start = steady_clock::now();
    top.Delay(c.delay);
    const auto waited = msBetween(start, steady_clock::now());

    EXPECT_GE(waited + kTickMs, c.delay);
    ASSERT_GE(clock.readings.size(), 2u);
    EXPECT_GE(pump.passes, 1);
    const bool wrapped = clock.readings.front() > clock.readings.back();
    EXPECT_EQ(wrapped, c.crossesWrap) << clock.readings.front() << " .. " << clock.readings.back();
}

INSTANTIATE_TEST_SUITE_P(Platform, DelayOnTheRealCounter,
                         ::testing::Values(WrapCase{"startsBeforeTheWrap", 200, 1000, true},
                                           WrapCase{"startsOneTickBeforeTheWrap", 1, 300, true},
                                           WrapCase{"farFromTheWrap", 1u << 30, 300, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- local time ---------------------------------------------------------------

sys_days dayOf(const plat::LocalTime& t) {
    return sys_days{year{t.year} / month{static_cast<unsigned>(t.month)} / day{static_cast<unsigned>(t.day)}};
}

TEST(LocalNow, FieldsAreAValidMoment) {
    const plat::LocalTime t = plat::localNow();
    EXPECT_TRUE((year{t.year} / month{static_cast<unsigned>(t.month)} / day{static_cast<unsigned>(t.day)}).ok())
        << t.year << "-" << t.month << "-" << t.day;
    EXPECT_GE(t.year, 2000);
    EXPECT_TRUE(t.hour >= 0 && t.hour < 24);
    EXPECT_TRUE(t.minute >= 0 && t.minute < 60);
    EXPECT_TRUE(t.second >= 0 && t.second < 61);
    EXPECT_TRUE(t.millisecond >= 0 && t.millisecond < 1000);
}

TEST(LocalNow, WeekdayIsTheCalendarsWeekday) {
    const plat::LocalTime t = plat::localNow();
    EXPECT_EQ(t.weekday, static_cast<int>(weekday{dayOf(t)}.c_encoding())) << "0 is Sunday";
}

TEST(LocalNow, IsTheWallClockOfAWholeQuarterHourZone) {
    const auto before = system_clock::now();
    const plat::LocalTime t = plat::localNow();
    const auto after = system_clock::now();
    const auto local = dayOf(t) + hours{t.hour} + minutes{t.minute} + seconds{t.second} + std::chrono::milliseconds{t.millisecond};
    const std::int64_t lo = duration_cast<std::chrono::milliseconds>(local - before).count();
    const std::int64_t hi = duration_cast<std::chrono::milliseconds>(local - after).count();
    // The offset from UTC is within a day and a multiple of 15 minutes.
    const std::int64_t quarter = 15 * 60 * 1000;
    const std::int64_t offset = (lo + hi) / 2;
    EXPECT_LE(std::abs(offset), 14 * 3600 * 1000 + 2000);
    const std::int64_t nearest = (offset >= 0 ? offset + quarter / 2 : offset - quarter / 2) / quarter * quarter;
    EXPECT_LE(std::abs(offset - nearest), 2000 + (hi > lo ? hi - lo : lo - hi)) << "offset " << offset << " ms";
}

TEST(LocalNow, ChangeStampCarriesTheWeekdayOfTheDay) {
    static const char* const kWeekdays[] = {"日", "月", "火", "水", "木", "金", "土"};
    const plat::LocalTime t = plat::localNow();
    const std::string stamp = board::changeStamp(t);
    const std::string expected = std::string("(") + kWeekdays[weekday{dayOf(t)}.c_encoding()] + ")";
    EXPECT_NE(stamp.find(expected), std::string::npos) << stamp;
    char date[32];
    std::snprintf(date, sizeof date, "%04d年%02d月%02d日", t.year, t.month, t.day);
    EXPECT_EQ(stamp.rfind(date, 0), 0u) << stamp;
}

// ---- regional texts ------------------------------------------------------------

TEST(RegionalText, ShowsTheGivenMomentNotTheCurrentOne) {
    plat::LocalTime t;
    t.year = 2031;
    t.month = 11;
    t.day = 27;
    t.weekday = 4;
    t.hour = 9;
    t.minute = 5;
    t.second = 7;
    const std::string time = plat::regionalTimeText(t);
    const std::string date = plat::regionalDateText(t);
    // Regional settings pick the order and the separators, never the numbers.
    EXPECT_NE(time.find("9"), std::string::npos) << time;
    EXPECT_NE(time.find("05"), std::string::npos) << time;
    EXPECT_NE(time.find("07"), std::string::npos) << time;
    EXPECT_NE(date.find("2031"), std::string::npos) << date;
    EXPECT_NE(date.find("11"), std::string::npos) << date;
    EXPECT_NE(date.find("27"), std::string::npos) << date;
}

}  // namespace
