// Bad files and a hostile machine, one table: what the board and the
// registration tool do with each, and that no record is lost on the way.
//
// Every case runs the same steps on one roster: the board starts and a
// member swings to the right; the minute tick comes at 23:59 (weather,
// reader refresh, nightly reset); the tool starts, enters a new member and
// deletes a line; the fault is lifted and a last swing must reach the file.
#include <gtest/gtest.h>

#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>

#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <random>

#include "enroll/core/register.h"
#include "enroll_fakes.h"
#include "fakes.h"

#ifndef LACKING_DIR
#define LACKING_DIR ""  // the reader tests are not built: that case is skipped
#endif

namespace {

using board::kStateMarker;
using fakes::cp932;
using fakes::rosterBytes;

const std::string A = "0123456789ABCDEF";
const std::string B = "FEDCBA9876543210";
const std::string C = "00112233445566FF";
const std::string kNewCard = "89ABCDEF01234567";

enum class Fault { None, ImmutableFile, ImmutableFolder, FullDisk, WeatherFileIsAFolder, NoReaderLibrary, ReaderLacksEntry };
enum class Write { Done, None, FailsAndIsReported };

struct BadInputCase {
    const char* name;
    std::function<std::string()> roster;  // the file's bytes as found
    Fault fault;
    std::string swingCard;  // laid for the first swing
    Write swing;
    Write nightly;          // Done: every member row goes home, the rest stays;
                            // None: rows the board cannot read stay as they were
    const char* entryRefusal;  // nullptr: the entry is appended; else words of the box
    int deleteLine;            // the line the tool deletes
    Write deletion;
    std::string lastCard;      // after the fault is lifted this swing must be written ("" none)
};

std::string threeMembers() {
    return rosterBytes({"メンバーA,1,0,0,0,0,,,," + A, "B,0,1,0,0,0,,,2026年12月01日(火)08時00分00秒," + B,
                        "C,0,0,0,0,1,,,," + C});
}

std::string invalidCp932() {
    // 0x82 0xFF is no character, nor is a lone lead byte at the end of a field.
    return cp932("メンバーA,1,0,0,0,0,,,," + A) + "\r\n" + "Odd\x82\xFF,1,0,0,0,0,,,\x81," + B + "\r\n" +
           cp932("C,0,0,0,0,1,,,," + C) + "\r\n";
}

std::string binaryGarbage() {
    std::mt19937 rng(8);
    std::string s(4096, '\0');
    for (char& c : s) c = static_cast<char>(rng() & 0xFF);
    return s;
}

std::string tenMegabytes() {
    std::string s = threeMembers();
    char line[64];
    for (int i = 0; s.size() < 10u * 1024 * 1024; ++i) {
        std::snprintf(line, sizeof line, "Z%07d,0,0,0,0,1,,,,%016X\r\n", i, i);
        s += line;
    }
    return s;
}

std::string longLine() {
    std::string name;
    for (int i = 0; i < 100000 - 30; ++i) name += "長";  // 100,000 characters with the rest of the line
    return rosterBytes({name + ",1,0,0,0,0,,,," + A, "B,0,1,0,0,0,,,," + B});
}

std::string commaNames() {
    // An older tool let a comma into a name: that line has eleven fields.
    return rosterBytes({"山田,太郎,1,0,0,0,0,,,," + A, "B,0,1,0,0,0,,,," + B, "C,1,0,0,0,0,,,," + C});
}

const BadInputCase kCases[] = {
    {"InvalidCp932Bytes", invalidCp932, Fault::None, B, Write::Done, Write::Done, nullptr, 0, Write::Done, C},
    {"BinaryGarbage", binaryGarbage, Fault::None, A, Write::None, Write::None, nullptr, 0, Write::Done, ""},
    {"TenMegabyteFile", tenMegabytes, Fault::None, B, Write::Done, Write::Done, "already holds", 0, Write::Done, C},
    {"LineOfHundredThousandCharacters", longLine, Fault::None, A, Write::Done, Write::Done, nullptr, 1, Write::Done,
     A},
    // The board groups fields by ten, so every row after the comma is shifted
    // and no card matches; once the tool deletes that line all is well.
    {"NameWithCommaFromAnOlderFile", commaNames, Fault::None, B, Write::None, Write::None, nullptr, 0, Write::Done, B},
    {"ReadOnlyRoster", threeMembers, Fault::ImmutableFile, A, Write::FailsAndIsReported, Write::FailsAndIsReported,
     "Could not write", 0, Write::FailsAndIsReported, A},
    {"ReadOnlyFolder", threeMembers, Fault::ImmutableFolder, A, Write::FailsAndIsReported, Write::FailsAndIsReported,
     "Could not write", 0, Write::FailsAndIsReported, A},
    {"FullDisk", threeMembers, Fault::FullDisk, A, Write::FailsAndIsReported, Write::FailsAndIsReported,
     "Could not write", 0, Write::FailsAndIsReported, A},
    {"WeatherFileIsAFolder", threeMembers, Fault::WeatherFileIsAFolder, A, Write::Done, Write::Done, nullptr, 0,
     Write::Done, B},
    {"ReaderLibraryMissing", threeMembers, Fault::NoReaderLibrary, A, Write::None, Write::Done, "IDm must be", 0,
     Write::Done, ""},
    {"ReaderLibraryLacksEntry", threeMembers, Fault::ReaderLacksEntry, A, Write::None, Write::Done, "IDm must be", 0,
     Write::Done, ""},
};

void PrintTo(const BadInputCase& c, std::ostream* os) { *os << c.name; }

// ---- what the checks need ------------------------------------------------------

std::vector<std::string> bindReports;
void collectBindReport(const std::string& message) { bindReports.push_back(message); }

bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// `bytes` with every whole ten-field line among the first ten set to 帰宅.
std::string everyoneHome(const std::string& bytes) {
    auto lines = roster::parseLines(bytes);
    for (std::size_t i = 0; i < lines.size() && i < 10; ++i) {
        auto f = roster::splitLine(lines[i]);
        if (f.size() != 10) continue;
        for (int s = 0; s < 5; ++s) f[1 + s] = s == 4 ? "1" : "0";
        f[6].clear();
        f[7].clear();
        std::string joined = f[0];
        for (std::size_t k = 1; k < f.size(); ++k) joined += "," + f[k];
        lines[i] = joined;
    }
    return roster::joinLines(lines);
}

class BadInput : public fakes::BoardFixture, public ::testing::WithParamInterface<BadInputCase> {
protected:
    void TearDown() override {
        lift();
        if (mounted) ::umount2(dir.path().c_str(), MNT_DETACH);
    }

    // ---- faults ----
    void arrange(Fault f) {
        switch (f) {
            case Fault::ImmutableFile:
                if (!run("chattr +i '" + rosterPath().string() + "'")) GTEST_SKIP() << "chattr +i does not work here";
                break;
            case Fault::ImmutableFolder:
                if (!run("chattr +i '" + dir.path().string() + "'")) GTEST_SKIP() << "chattr +i does not work here";
                break;
            case Fault::FullDisk: fillDisk(); break;
            case Fault::WeatherFileIsAFolder:
                std::filesystem::create_directories(dir.path() / "tenkimulti" / "tenki.txt");
                break;
            default: break;
        }
        fault = f;
    }
    void lift() {
        switch (fault) {
            case Fault::ImmutableFile: run("chattr -i '" + rosterPath().string() + "'"); break;
            case Fault::ImmutableFolder: run("chattr -i '" + dir.path().string() + "'"); break;
            case Fault::FullDisk:
                if (mounted) {
                    std::filesystem::remove(dir.path() / "filler");
                } else {
                    rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
                    ::setrlimit(RLIMIT_FSIZE, &unlimited);
                }
                break;
            default: break;
        }
        fault = Fault::None;
    }

    // A small tmpfs over the working folder, in a mount namespace of this
    // process alone, filled up. Where mounting is not allowed, a file size
    // limit makes the same writes fail.
    void mountSmallDisk() {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", dir.path().c_str(), "tmpfs", 0, "size=256k") != 0) {
            std::printf("cannot mount a tmpfs here (%s): a file size limit stands in for the full disk\n",
                        std::strerror(errno));
            return;
        }
        mounted = true;
    }
    void fillDisk() {
        // The lock file exists before the disk is full, as after any earlier write.
        fakes::writeFile(dir.path() / "state_data.txt.lock", "");
        if (mounted) {
            std::ofstream filler(dir.path() / "filler", std::ios::binary);
            const std::string block(4096, 'f');
            while (filler.write(block.data(), block.size())) filler.flush();
        } else {
            ::signal(SIGXFSZ, SIG_IGN);
            rlimit tiny{16, RLIM_INFINITY};
            ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tiny), 0);
        }
    }

    // ---- the two programs ----
    board::Board& startBoard() {
        if (fault == Fault::NoReaderLibrary || fault == Fault::ReaderLacksEntry) {
            bindReports.clear();
            boundReader = reader::bindCardRW(libraryDir(), collectBindReport);
            top = std::make_unique<board::Board>(board::BoardPorts{clock, cursor, *boundReader, pump, window, http,
                                                                   desktop, log, dir.path(), "camera.test"});
            top->Form_Load();
            return *top;
        }
        return load();
    }
    enroll::Register& startTool() {
        const auto workDir = dir.path() / "cardenroll";
        std::filesystem::create_directories(workDir);
        reader::IdmRead* idm = &card;
        if (fault == Fault::NoReaderLibrary || fault == Fault::ReaderLacksEntry) {
            libraryReader = std::make_unique<enroll::LibraryReader>(libraryDir(), boxes);
            idm = libraryReader.get();
        }
        tool = std::make_unique<enroll::Register>(
            enroll::RegisterPorts{roster::RosterFile(enroll::rosterPathFor(workDir)), *idm, boxes});
        tool->Form_Load();
        return *tool;
    }
    std::filesystem::path libraryDir() const {
        // Built by the reader tests: libraries under the programs' names without the read entry.
        return fault == Fault::NoReaderLibrary ? dir.path() / "no-library-here" : std::filesystem::path(LACKING_DIR);
    }

    void swing(const std::string& idm) {
        clock.advance(3);
        top->Read_Timer();
        reader.card = idm;
        swingTo(600);
    }

    // The rows in the file are the rows on the screen.
    void expectFileShowsTheScreen() {
        const auto lines = roster::parseLines(rosterOnDisk());
        const int rows = top->rosterFieldCount / 10;
        ASSERT_GE(lines.size(), static_cast<std::size_t>(std::min(rows, 10)));
        for (int r = 0; r < rows && r < 10; ++r) {
            const auto f = roster::splitLine(lines[r]);
            ASSERT_EQ(f.size(), 10u) << r;
            for (int s = 0; s < 5; ++s)
                EXPECT_EQ(f[1 + s] == "1", top->screen().text[board::cellIndex(r, s)] == kStateMarker) << r;
            EXPECT_EQ(f[9], top->memberIDm[r]);
        }
    }

    void expectWrite(Write w, const std::string& before, const std::string& what) {
        SCOPED_TRACE(what);
        const std::string after = rosterOnDisk();
        switch (w) {
            case Write::Done: EXPECT_TRUE(top->screen().warning.empty()) << top->screen().warning; break;
            case Write::None:
                EXPECT_TRUE(after == before) << "the file changed";
                EXPECT_TRUE(top->screen().warning.empty()) << top->screen().warning;
                break;
            case Write::FailsAndIsReported:
                EXPECT_TRUE(after == before) << "the file changed";
                EXPECT_FALSE(top->screen().warning.empty());
                EXPECT_FALSE(log.messages.empty());
                EXPECT_FALSE(std::filesystem::exists(dir.path() / "state_data.txt.new"));
                break;
        }
    }

    Fault fault = Fault::None;
    bool mounted = false;
    fakes::YesMessages boxes;
    fakes::CardOnReader card;
    std::unique_ptr<reader::CardRW> boundReader;
    std::unique_ptr<enroll::LibraryReader> libraryReader;
    std::unique_ptr<enroll::Register> tool;
};

TEST_P(BadInput, ClearOutcomeAndNothingLost) {
    const BadInputCase& c = GetParam();
    if (c.fault == Fault::FullDisk) mountSmallDisk();
    if (c.fault == Fault::ReaderLacksEntry && std::string(LACKING_DIR).empty())
        GTEST_SKIP() << "the reader tests' libraries are not built";
    const std::string original = c.roster();
    fakes::writeFile(rosterPath(), original);
    std::filesystem::create_directories(dir.path() / "cardenroll");
    clock.set(2026, 12, 8, 2, 9 * 3600.0);
    arrange(c.fault);
    if (IsSkipped() || HasFatalFailure()) return;

    // The board starts and a member swings.
    startBoard();
    EXPECT_TRUE(top->screen().warning.empty()) << top->screen().warning;
    swing(c.swingCard);
    expectWrite(c.swing, original, "swing");
    if (c.swing == Write::Done) {
        expectFileShowsTheScreen();
        // Only the swung member's line changed.
        const auto before = roster::parseLines(original), after = roster::parseLines(rosterOnDisk());
        ASSERT_EQ(after.size(), before.size());
        int changed = 0;
        for (std::size_t i = 0; i < before.size(); ++i) {
            if (after[i] == before[i]) continue;
            ++changed;
            const auto f = roster::splitLine(after[i]), g = roster::splitLine(before[i]);
            EXPECT_EQ(f[9], c.swingCard);
            EXPECT_EQ(f[0], g[0]) << "the name must come back byte for byte";
        }
        EXPECT_EQ(changed, 1);
    }
    if (c.fault == Fault::NoReaderLibrary || c.fault == Fault::ReaderLacksEntry) {
        swing(c.swingCard);
        EXPECT_EQ(bindReports.size(), 1u) << "said once";
    }

    // The minute tick at 23:59.
    const std::string beforeTick = rosterOnDisk();
    clock.setSeconds(23 * 3600.0 + 59 * 60.0 + 1);
    top->tmTenki_Timer();
    EXPECT_EQ(top->screen().label3Color, board::kOrange);
    EXPECT_EQ(top->screen().label4Color, board::kOrange);
    expectWrite(c.nightly, beforeTick, "nightly reset");
    if (c.nightly == Write::Done) {
        expectFileShowsTheScreen();
        EXPECT_TRUE(rosterOnDisk() == everyoneHome(beforeTick) || rosterOnDisk() == beforeTick)
            << "beyond the member rows nothing changes";
    }

    // The tool enters a new member and deletes a line.
    auto& t = startTool();
    const std::string beforeEntry = rosterOnDisk();
    card.idm = kNewCard;
    t.road_Click();
    if (c.fault == Fault::NoReaderLibrary || c.fault == Fault::ReaderLacksEntry) {
        EXPECT_EQ(t.RoviviDO, "No Card");
        ASSERT_EQ(boxes.messages.size(), 1u) << "the tool says what is wrong with the reader";
        EXPECT_NE(boxes.messages[0].find("idmreadlib"), std::string::npos) << boxes.messages[0];
    } else {
        EXPECT_EQ(t.RoviviDO, kNewCard);
    }
    boxes.messages.clear();
    t.username = "新人";
    t.save_Click();
    if (c.entryRefusal) {
        ASSERT_FALSE(boxes.messages.empty());
        EXPECT_NE(boxes.messages.back().find(c.entryRefusal), std::string::npos) << boxes.messages.back();
        EXPECT_TRUE(rosterOnDisk() == beforeEntry);
    } else {
        EXPECT_TRUE(boxes.messages.empty()) << boxes.messages.front();
        auto expected = roster::parseLines(beforeEntry);
        expected.push_back(cp932("新人,1,0,0,0,0,,,,") + kNewCard);
        EXPECT_TRUE(roster::parseLines(rosterOnDisk()) == expected);
    }
    EXPECT_EQ(t.rosterLines, roster::parseLines(rosterOnDisk())) << "the list shows the file";

    const std::string beforeDelete = rosterOnDisk();
    boxes.messages.clear();
    t.List1Index = c.deleteLine;
    t.delete_Click();
    auto remaining = roster::parseLines(beforeDelete);
    if (c.deletion == Write::Done) {
        EXPECT_TRUE(boxes.messages.empty()) << boxes.messages.front();
        remaining.erase(remaining.begin() + c.deleteLine);
        EXPECT_TRUE(roster::parseLines(rosterOnDisk()) == remaining);
    } else {
        ASSERT_FALSE(boxes.messages.empty());
        EXPECT_NE(boxes.messages.back().find("Could not write"), std::string::npos) << boxes.messages.back();
        EXPECT_TRUE(rosterOnDisk() == beforeDelete);
    }
    EXPECT_EQ(t.rosterLines, roster::parseLines(rosterOnDisk()));

    // With the fault gone the board writes again what it shows.
    lift();
    if (!c.lastCard.empty()) {
        swing(c.lastCard);
        EXPECT_TRUE(top->screen().warning.empty()) << top->screen().warning;
        ASSERT_GT(top->selectedRow, 0) << "the last card selects its member";
        expectFileShowsTheScreen();
    }
}

INSTANTIATE_TEST_SUITE_P(Roster, BadInput, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
