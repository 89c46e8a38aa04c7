// The board takes the roster lock only around one read-check-rewrite: never
// while it waits in Delay, pumps events or fetches the camera picture, when
// the registration tool (or a re-entered handler) must get through.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>

#include "fakes.h"

namespace {

using board::kWeatherCard1;

const std::string A = "AAAAAAAAAAAAAAAA";
const std::string B = "BBBBBBBBBBBBBBBB";

class LockWhileWaiting : public fakes::BoardFixture {
protected:
    void SetUp() override {
        writeRoster({"A,1,0,0,0,0,,,," + A, "B,0,1,0,0,0,,,," + B});
        clock.set(2026, 12, 8, 2, 9 * 3600.0);
        load();
        clock.advance(3);
    }
    void TearDown() override {
        // A probe still waiting means the lock outlived its handler.
        for (auto& p : probes) {
            EXPECT_EQ(p.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "lock never released";
        }
    }

    // Takes the lock from another thread, as the other program would. A
    // lock held by the waiting handler would keep it from coming back.
    void expectLockFree(const char* where) {
        ++checks;
        auto probe = std::async(std::launch::async, [path = rosterPath()] { roster::RosterFile(path).lock(); });
        EXPECT_EQ(probe.wait_for(std::chrono::seconds(2)), std::future_status::ready)
            << "roster lock held while " << where;
        probes.push_back(std::move(probe));
    }

    // Runs `f` on the next event pass and on every wait of the pump.
    void onEveryWait(const char* where) {
        pump.pending.push_back([this, where] { expectLockFree(where); });
        for (std::uint32_t t = 0; t <= 20000; t += 50)
            pump.at(clock.milliseconds() + t, [this, where] { expectLockFree(where); });
    }

    int checks = 0;
    std::vector<std::future<void>> probes;
};

TEST_F(LockWhileWaiting, WeatherShowWaitsWithoutTheLockAndASwingInsideIsWritten) {
    onEveryWait("the weather show waits");
    // A member swings while the show runs: the re-entered handler takes the
    // lock, writes and lets go, inside the outer handler's Delay.
    pump.at(clock.milliseconds() + 3500, [this] {
        reader.card = A;
        clock.advance(3);
        swingTo(600);
        EXPECT_EQ(roster::parseLines(rosterOnDisk())[0].substr(0, 11), "A,0,1,0,0,0");
    });
    reader.card = std::string(kWeatherCard1);
    swingTo(600);
    EXPECT_GT(checks, 10);
    EXPECT_EQ(top->showRunning, 0);
}

TEST_F(LockWhileWaiting, MinuteTickRefreshesTheReaderWithoutTheLockThenResets) {
    onEveryWait("the reader refresh waits");
    clock.setSeconds(23 * 3600.0 + 59 * 60.0);
    top->tmTenki_Timer();
    EXPECT_GT(checks, 0);
    const auto lines = roster::parseLines(rosterOnDisk());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "A,0,0,0,0,1,,,," + A);
    EXPECT_EQ(lines[1], "B,0,0,0,0,1,,,," + B);
}

TEST_F(LockWhileWaiting, SnapshotFetchesAndPumpsWithoutTheLock) {
    onEveryWait("the snapshot waits");
    http.during = [this] { expectLockFree("the camera picture is fetched"); };
    clock.advance(2);  // more than 3 s after the startup stamp
    std::int16_t key = 48;
    top->Text_KeyPress(key);
    EXPECT_EQ(http.urls.size(), 1u);
    EXPECT_GT(checks, 1);
}

// The lock of the other program is waited for, then the swing goes on top of
// what that program wrote while holding it.
TEST_F(LockWhileWaiting, SwingWaitsForTheOtherProgramsLockAndKeepsItsChange) {
    const roster::RosterFile file(rosterPath());
    std::unique_ptr<roster::RosterFile::Lock> held(new roster::RosterFile::Lock(file.lock()));
    ASSERT_TRUE(held->held());
    reader.card = B;
    auto swing = std::async(std::launch::async, [this] { swingTo(600); });
    EXPECT_EQ(swing.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout)
        << "the swing did not wait for the lock";
    fakes::writeFile(rosterPath(), rosterOnDisk() + "N,1,0,0,0,0,,,,NNNNNNNNNNNNNNNN\r\n");
    held.reset();
    ASSERT_EQ(swing.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    const auto lines = roster::parseLines(rosterOnDisk());
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1].substr(0, 11), "B,0,0,1,0,0");
    EXPECT_EQ(lines[2], "N,1,0,0,0,0,,,,NNNNNNNNNNNNNNNN");
}

}  // namespace
