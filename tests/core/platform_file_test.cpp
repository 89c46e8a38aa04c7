// The roster file between two programs: replacing it while the other one
// reads it, the lock between two processes, and the reader libraries bound
// from the program's own folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>

#include "child_process.h"
#include "fakes.h"
#include "platform/platform.h"
#include "roster/roster.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

namespace {

namespace fs = std::filesystem;

std::vector<std::string> folderEntries(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Another program reading the file the way the C runtime opens files
// (fopen, std::ifstream): on Windows without FILE_SHARE_DELETE, which is
// what keeps a plain rename from replacing it there.
class Holder {
public:
    virtual ~Holder() = default;
    virtual std::string readRest() = 0;
};

class StreamHolder final : public Holder {
public:
    explicit StreamHolder(const fs::path& p) : in_(p, std::ios::binary) {}
    bool open() const { return in_.is_open(); }
    std::string readRest() override {
        std::string s((std::istreambuf_iterator<char>(in_)), std::istreambuf_iterator<char>());
        return s;
    }

private:
    std::ifstream in_;
};

class StdioHolder final : public Holder {
public:
    explicit StdioHolder(const fs::path& p) : f_(std::fopen(p.string().c_str(), "rb")) {}
    ~StdioHolder() override {
        if (f_) std::fclose(f_);
    }
    bool open() const { return f_ != nullptr; }
    std::string readRest() override {
        std::string s;
        char buf[256];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f_)) > 0) s.append(buf, n);
        return s;
    }

private:
    std::FILE* f_;
};

struct HolderCase {
    const char* name;
    bool stdio;
};

void PrintTo(const HolderCase& c, std::ostream* os) { *os << c.name; }

class ReplaceWhileRead : public ::testing::TestWithParam<HolderCase> {
protected:
    fakes::TempDir dir;
    fs::path target = dir.path() / "state_data.txt";
    const std::string oldBytes = fakes::rosterBytes({"OLD,1,0,0,0,0,,,,AAAAAAAAAAAAAAAA"});
    // Longer and shorter than the old content: both must leave exactly the new bytes.
    const std::string longer = fakes::rosterBytes({"NEW～,0,1,0,0,0,,,,AAAAAAAAAAAAAAAA", "ｲﾁ,1,0,0,0,0,,,,B"});
    const std::string shorter = fakes::rosterBytes({"N,1"});
};

TEST_P(ReplaceWhileRead, SucceedsAndLeavesOnlyTheNewContent) {
    ASSERT_TRUE(plat::replaceFileDurably(target, oldBytes));
    std::unique_ptr<Holder> holder;
    if (GetParam().stdio) {
        auto h = std::make_unique<StdioHolder>(target);
        ASSERT_TRUE(h->open());
        holder = std::move(h);
    } else {
        auto h = std::make_unique<StreamHolder>(target);
        ASSERT_TRUE(h->open());
        holder = std::move(h);
    }

    for (const std::string* bytes : {&longer, &shorter}) {
        std::string error;
        ASSERT_TRUE(plat::replaceFileDurably(target, *bytes, &error)) << error;
        EXPECT_EQ(plat::readWholeFile(target), *bytes);
        EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"state_data.txt"}) << "no temporary file left";
    }
    // The reader goes on undisturbed: a rename leaves it the old file, a
    // write in place (Windows) the new content; never an error or a mix.
    const std::string seen = holder->readRest();
    EXPECT_TRUE(seen == oldBytes || seen == shorter) << seen;
    holder.reset();
    EXPECT_EQ(plat::readWholeFile(target), shorter);
}

INSTANTIATE_TEST_SUITE_P(Platform, ReplaceWhileRead,
                         ::testing::Values(HolderCase{"ifstream", false}, HolderCase{"fopen", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Replace, UnheldFileIsReplacedByANewOne) {
    fakes::TempDir dir;
    const fs::path target = dir.path() / "state_data.txt";
    ASSERT_TRUE(plat::replaceFileDurably(target, "A\r\n"));
    auto before = plat::fileStamp(target);
    ASSERT_TRUE(before.has_value());
    ASSERT_TRUE(plat::replaceFileDurably(target, "BB\r\n"));
    auto after = plat::fileStamp(target);
    ASSERT_TRUE(after.has_value());
    EXPECT_NE(after->identity, before->identity) << "renamed over, not written in place";
    EXPECT_EQ(after->size, 4u);
}

TEST(Replace, HolderThatSharesNoWritingMakesItFailCleanly) {
#ifdef _WIN32
    fakes::TempDir dir;
    const fs::path target = dir.path() / "state_data.txt";
    ASSERT_TRUE(plat::replaceFileDurably(target, "OLD\r\n"));
    // An editor that opened the file for reading and lets nobody write.
    HANDLE h = ::CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    std::string error;
    EXPECT_FALSE(plat::replaceFileDurably(target, "NEW\r\n", &error));
    EXPECT_NE(error.find("state_data.txt"), std::string::npos) << error;
    ::CloseHandle(h);
    EXPECT_EQ(plat::readWholeFile(target), "OLD\r\n");
    EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"state_data.txt"});
#else
    GTEST_SKIP() << "share modes that lock other programs out exist only on Windows";
#endif
}

// The board rewrites while the registration tool happens to be reading.
class BoardWhileRead : public fakes::BoardFixture {};

TEST_F(BoardWhileRead, SwingIsWrittenAndNoWarningShown) {
    const std::string idm = "0123456789ABCDEF";
    writeRoster({"～ｱ,1,0,0,0,0,,,," + idm});
    clock.set(2026, 12, 8, 2, 9 * 3600.0);
    load();
    clock.advance(3);
    StreamHolder reader2(rosterPath());
    ASSERT_TRUE(reader2.open());
    reader.card = idm;
    swingTo(board::kPinX + 150);
    EXPECT_EQ(rosterOnDisk(), fakes::rosterBytes({"～ｱ,0,1,0,0,0,,,2026年12月08日(火)09時00分03秒," + idm}));
    EXPECT_TRUE(top->screen().warning.empty()) << top->screen().warning;
}

TEST(ReadWholeFile, MissingFileAndMissingFolderAreMissing) {
    fakes::TempDir dir;
    bool missing = false;
    EXPECT_FALSE(plat::readWholeFile(dir.path() / "none.txt", &missing).has_value());
    EXPECT_TRUE(missing);
    EXPECT_FALSE(plat::readWholeFile(dir.path() / "nofolder" / "none.txt", &missing).has_value());
    EXPECT_TRUE(missing);
    EXPECT_FALSE(plat::readWholeFile(dir.path(), &missing).has_value());
    EXPECT_FALSE(missing) << "a folder exists: unreadable, not missing";
    EXPECT_FALSE(plat::fileStamp(dir.path() / "none.txt").has_value());
}

// ---- the lock between two programs ----------------------------------------

constexpr std::uint32_t kPatience = 60000;  // bounds, not expectations: wine starts slowly

// Each case runs the probe in a fresh folder holding the roster's lock file.
class LockBetweenPrograms : public ::testing::Test {
protected:
    fakes::TempDir dir;
    roster::RosterFile file{dir.path() / "state_data.txt"};

    std::unique_ptr<testproc::Child> probe(std::uint32_t holdMs, const fs::path& folder) {
        std::string error;
        auto child = testproc::Child::start(plat::executableDir() / LOCK_PROBE_FILE, {std::to_string(holdMs)},
                                            folder, &error);
        EXPECT_TRUE(child) << error;
        return child;
    }
    bool marked(const char* name, const fs::path& folder) const { return fs::exists(folder / name); }
    // Waits for a marker file while the child runs; false when the child
    // ended or the bound ran out first.
    bool waitForMark(const char* name, testproc::Child& child, const fs::path& folder) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatience);
        while (!marked(name, folder)) {
            if (child.waitFor(5)) return marked(name, folder);
            if (std::chrono::steady_clock::now() > end) return false;
        }
        return true;
    }
};

TEST_F(LockBetweenPrograms, SecondProgramWaitsUntilTheFirstLetsGo) {
    std::optional<roster::RosterFile::Lock> mine;
    mine.emplace(dir.path() / "state_data.txt.lock");
    ASSERT_TRUE(mine->held());
    auto child = probe(0, dir.path());
    ASSERT_TRUE(child);
    ASSERT_TRUE(waitForMark("started", *child, dir.path()));
    EXPECT_FALSE(child->waitFor(300).has_value()) << "the probe must wait for the lock";
    EXPECT_FALSE(marked("held", dir.path()));
    mine.reset();
    EXPECT_EQ(child->waitFor(kPatience), 0);
    EXPECT_TRUE(marked("held", dir.path()));
}

TEST_F(LockBetweenPrograms, ThisProgramWaitsWhileTheOtherHoldsIt) {
    auto child = probe(400, dir.path());
    ASSERT_TRUE(child);
    ASSERT_TRUE(waitForMark("held", *child, dir.path()));
    auto mine = file.lock();  // blocks until the probe is done
    ASSERT_TRUE(mine.held());
    EXPECT_TRUE(marked("releasing", dir.path())) << "got the lock while the probe still held it";
    EXPECT_EQ(child->waitFor(kPatience), 0);
}

TEST_F(LockBetweenPrograms, KilledHolderLeavesNoStaleLock) {
    auto holder = probe(10 * kPatience, dir.path());
    ASSERT_TRUE(holder);
    ASSERT_TRUE(waitForMark("held", *holder, dir.path()));
    holder->kill();
    fs::remove(dir.path() / "started");
    fs::remove(dir.path() / "held");
    // The next program gets the lock: the system dropped it with the holder.
    auto next = probe(0, dir.path());
    ASSERT_TRUE(next);
    EXPECT_EQ(next->waitFor(kPatience), 0) << "the killed holder's lock is still there";
    EXPECT_TRUE(marked("held", dir.path()));
}

// ---- reader libraries -------------------------------------------------------

struct LibraryCase {
    const char* base;
    std::vector<const char*> entries;
    std::vector<const char*> absent;
};

void PrintTo(const LibraryCase& c, std::ostream* os) { *os << c.base; }

class ReaderLibraryFiles : public ::testing::TestWithParam<LibraryCase> {};

TEST_P(ReaderLibraryFiles, ExportTheirEntriesUnderThePlainNames) {
#ifndef ROOMBOARD_READER_LIBS
    GTEST_SKIP() << "the reader libraries are not part of this build";
#endif
    const auto& c = GetParam();
    plat::SharedLibrary lib;
    std::string error;
    ASSERT_TRUE(lib.load(plat::executableDir() / plat::sharedLibraryFileName(c.base), &error)) << error;
    for (const char* e : c.entries) EXPECT_NE(lib.symbol(e), nullptr) << e;
    for (const char* e : c.absent) EXPECT_EQ(lib.symbol(e), nullptr) << e;
}

INSTANTIATE_TEST_SUITE_P(
    Platform, ReaderLibraryFiles,
    ::testing::Values(LibraryCase{"cardrwlib", {"FelicaRWOpen", "FelicaRWClose", "RoviviDOm"}, {"GetRoviviDOm"}},
                      LibraryCase{"idmreadlib", {"GetRoviviDOm"}, {"RoviviDOm", "FelicaRWOpen"}}),
    [](const auto& info) { return std::string(info.param.base); });

TEST(SharedLibraryTest, MissingFileFailsAndNamesIt) {
    fakes::TempDir dir;
    plat::SharedLibrary lib;
    std::string error;
    EXPECT_FALSE(lib.load(dir.path() / plat::sharedLibraryFileName("cardrwlib"), &error));
    EXPECT_FALSE(lib.loaded());
    EXPECT_EQ(lib.symbol("RoviviDOm"), nullptr);
    EXPECT_NE(error.find("cardrwlib"), std::string::npos) << error;
}

}  // namespace
