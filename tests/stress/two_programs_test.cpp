// The board and the registration tool as two real processes on one roster:
// concurrent swings, resets, entries and deletions; a writer killed at
// random points; a lock holder killed outright.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <map>
#include <random>
#include <sstream>
#include <thread>

#include "child_process.h"
#include "enroll/core/register.h"
#include "fakes.h"
#include "stress_roster.h"

namespace {

using fakes::cp932;
using fakes::readFile;
using fakes::rosterBytes;
using fakes::writeFile;
using stress::ChildProcess;

const std::string kDriver = ROSTER_DRIVER;

// A seed for this run: ROOMBOARD_STRESS_SEED repeats a failed one.
unsigned runSeed() {
    if (const char* s = std::getenv("ROOMBOARD_STRESS_SEED")) return static_cast<unsigned>(std::strtoul(s, nullptr, 10));
    return std::random_device{}() & 0xFFFFFFu;
}

// CR LF after every line and nowhere else.
::testing::AssertionResult onlyCrLfLineEnds(const std::string& bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const bool cr = bytes[i] == '\r', lf = bytes[i] == '\n';
        if (cr && (i + 1 == bytes.size() || bytes[i + 1] != '\n'))
            return ::testing::AssertionFailure() << "bare CR at byte " << i;
        if (lf && (i == 0 || bytes[i - 1] != '\r')) return ::testing::AssertionFailure() << "bare LF at byte " << i;
    }
    if (!bytes.empty() && bytes.back() != '\n') return ::testing::AssertionFailure() << "last line has no line end";
    return ::testing::AssertionSuccess();
}

std::vector<std::vector<std::string>> logLines(const std::filesystem::path& log) {
    std::vector<std::vector<std::string>> out;
    std::istringstream in(readFile(log));
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string x; words >> x;) w.push_back(x);
        if (!w.empty()) out.push_back(w);
    }
    return out;
}

// ---- both programs at once ----------------------------------------------------

struct Member {
    std::string name;  // UTF-8
    int state = 0;
};

TEST(TwoPrograms, ThousandOperationsLeaveExactlyTheRightMembersInSoundLines) {
    fakes::TempDir dir;
    const unsigned seed = runSeed();
    SCOPED_TRACE("ROOMBOARD_STRESS_SEED=" + std::to_string(seed));

    // Five members to begin with, one in each state.
    std::map<std::string, Member> expected;
    std::vector<std::string> lines;
    for (int i = 0; i < 5; ++i) {
        const std::string idm = "100000000000000" + std::to_string(i);
        const std::string name = "初期メンバー" + std::to_string(i);
        std::string flags = "0,0,0,0,0";
        flags[2 * i] = '1';
        lines.push_back(name + "," + flags + ",,,2026年12月01日(火)08時00分00秒," + idm);
        expected[idm] = {name, i};
    }
    writeFile(dir.path() / "state_data.txt", rosterBytes(lines));

    const auto boardLog = dir.path() / "board.log", enrollLog = dir.path() / "enroll.log";
    ChildProcess boardSide({kDriver, "board", dir.path().string(), std::to_string(seed), "600", boardLog.string()});
    ChildProcess enrollSide(
        {kDriver, "enroll", dir.path().string(), std::to_string(seed + 1), "400", enrollLog.string()});
    const int boardStatus = boardSide.wait();
    const int enrollStatus = enrollSide.wait();
    ASSERT_TRUE(WIFEXITED(boardStatus) && WEXITSTATUS(boardStatus) == 0) << "board side reported a problem";
    ASSERT_TRUE(WIFEXITED(enrollStatus) && WEXITSTATUS(enrollStatus) == 0) << "enrol side reported a problem";

    // Members come and go only through the tool; states only through the
    // board, whose last word on a member is what the file must hold.
    int added = 0, deleted = 0, swings = 0, resets = 0;
    for (const auto& w : logLines(enrollLog)) {
        if (w[0] == "A") {
            expected[w[1]] = {w[2], 0};
            ++added;
        } else if (w[0] == "D") {
            ASSERT_EQ(expected.erase(w[1]), 1u) << "deleted a member that was not there: " << w[1];
            ++deleted;
        }
    }
    std::map<std::string, int> lastState;
    for (const auto& w : logLines(boardLog)) {
        if (w[0] == "S") {
            lastState[w[1]] = std::stoi(w[2]);
            ++swings;
        } else if (w[0] == "N") {
            for (std::size_t k = 1; k < w.size(); ++k) lastState[w[k]] = 4;
            ++resets;
        }
    }
    for (auto& [idm, m] : expected)
        if (auto it = lastState.find(idm); it != lastState.end()) m.state = it->second;
    std::printf("seed %u: %d entries, %d deletions, %d swings written, %d nightly resets\n", seed, added, deleted,
                swings, resets);
    EXPECT_GT(added, 0);
    EXPECT_GT(deleted, 0);
    EXPECT_GT(swings, 0);
    EXPECT_GT(resets, 0);

    const std::string bytes = readFile(dir.path() / "state_data.txt");
    EXPECT_TRUE(onlyCrLfLineEnds(bytes));
    EXPECT_TRUE(plat::cp932ToUtf8(bytes).has_value()) << "not clean CP932";
    std::map<std::string, Member> found;
    for (const auto& line : roster::parseLines(bytes)) {
        const std::string problem = stress::lineProblem(line);
        EXPECT_EQ(problem, "") << roster::toDisplay(line);
        if (!problem.empty()) continue;
        const auto fields = roster::splitLine(line);
        EXPECT_EQ(found.count(fields[roster::kIdm]), 0u) << "twice: " << roster::toDisplay(line);
        found[fields[roster::kIdm]] = {roster::toDisplay(fields[roster::kName]), stress::stateOf(line)};
    }
    for (const auto& [idm, m] : expected) {
        auto it = found.find(idm);
        if (it == found.end()) {
            ADD_FAILURE() << "lost member " << m.name << " " << idm;
            continue;
        }
        EXPECT_EQ(it->second.name, m.name) << idm;
        EXPECT_EQ(it->second.state, m.state) << m.name << " " << idm;
    }
    for (const auto& [idm, m] : found)
        EXPECT_EQ(expected.count(idm), 1u) << "member that should not be there: " << m.name << " " << idm;
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "state_data.txt.new"));
}

// ---- a writer killed at random points ------------------------------------------

TEST(CrashSafety, WriterKilledAtRandomPointsLeavesTheOldOrTheNewContent) {
    fakes::TempDir dir;
    const unsigned seed = runSeed();
    SCOPED_TRACE("ROOMBOARD_STRESS_SEED=" + std::to_string(seed));
    const auto path = dir.path() / "state_data.txt";

    // The writer swings the first member between 在室 and 授業 at 09:00:03.
    // Nine more rows and a long tail of further records make every rewrite
    // big enough that a torn one could not pass for either content.
    const std::string stamp = "2026年12月08日(火)09時00分03秒";
    std::vector<std::string> rest;
    for (int i = 1; i < 10; ++i) rest.push_back("メンバー" + std::to_string(i) + ",0,0,1,0,0,,,," + std::string(15, 'B') + char('0' + i));
    for (int i = 0; i < 1500; ++i) rest.push_back("記録" + std::to_string(i) + ",0,0,0,0,1,,,古い記録," + std::string(16, 'C'));
    auto contentWith = [&](const char* flags) {
        std::vector<std::string> all{std::string("移動する人,") + flags + ",,," + stamp + ",AAAAAAAAAAAAAAAA"};
        all.insert(all.end(), rest.begin(), rest.end());
        return rosterBytes(all);
    };
    const std::string inRoom = contentWith("1,0,0,0,0"), inClass = contentWith("0,1,0,0,0");
    writeFile(path, inRoom);

    std::mt19937 rng(seed);
    int kills = 0, rewrites = 0, leftovers = 0;
    // At least 200 kills and 1,000 finished rewrites, within a bound a slow
    // disk cannot stretch.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while ((rewrites < 1000 || kills < 200) && std::chrono::steady_clock::now() < deadline) {
        ChildProcess writer({kDriver, "rewrite", dir.path().string()});
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % 20000));
        writer.kill(SIGKILL);
        const int status = writer.wait();
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself: it could not write";
        rewrites += static_cast<int>(writer.readAll().size());
        ++kills;
        const std::string now = readFile(path);
        ASSERT_TRUE(now == inRoom || now == inClass)
            << "after kill " << kills << " the roster is neither content (" << now.size() << " bytes)";
        leftovers += std::filesystem::exists(dir.path() / "state_data.txt.new");
    }
    std::printf("seed %u: %d kills, %d rewrites finished, %d kills left a .new file behind\n", seed, kills, rewrites,
                leftovers);
    EXPECT_GT(rewrites, 0);

    // Whatever the last kill left behind, the next writer still writes.
    ChildProcess writer({kDriver, "rewrite", dir.path().string()});
    std::string done;
    for (int i = 0; i < 100 && done.size() < 3; ++i) done += writer.readSome(100);
    writer.kill(SIGKILL);
    writer.wait();
    EXPECT_GE(done.size(), 3u);
    const std::string last = readFile(path);
    EXPECT_TRUE(last == inRoom || last == inClass);
}

// ---- a lock holder killed ---------------------------------------------------------

class StaleLock : public fakes::BoardFixture {};

TEST_F(StaleLock, HolderKilledWithSigkillReleasesItAndTheWaitingSwingGoesOn) {
    const std::string A = "AAAAAAAAAAAAAAAA";
    writeRoster({"A,1,0,0,0,0,,,," + A});
    load();
    clock.advance(3);
    const auto lockPath = dir.path() / "state_data.txt.lock";

    ChildProcess holder({kDriver, "hold-lock", dir.path().string()});
    std::string said;
    for (int i = 0; i < 50 && said.find('\n') == std::string::npos; ++i) said += holder.readSome(100);
    ASSERT_EQ(said, "locked\n");
    auto tryLock = [&] {
        const int fd = ::open(lockPath.c_str(), O_RDWR | O_CLOEXEC);
        const bool got = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (fd >= 0) ::close(fd);
        return got;
    };
    EXPECT_FALSE(tryLock()) << "the holder does not hold the lock";

    // A swing now waits for the holder ...
    reader.card = A;
    auto swing = std::async(std::launch::async, [this] { swingTo(600); });
    EXPECT_EQ(swing.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    // ... and goes on as soon as it is killed: the lock died with it.
    holder.kill(SIGKILL);
    holder.wait();
    ASSERT_EQ(swing.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "stale lock not taken over";
    EXPECT_EQ(roster::parseLines(rosterOnDisk())[0].substr(0, 11), "A,0,1,0,0,0");
    EXPECT_TRUE(tryLock());
}

}  // namespace
