// The registration tool's behaviour on a real roster file in a temporary
// folder: the tool runs in a subfolder and edits "../state_data.txt".
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <deque>
#include <functional>
#include <optional>
#include <thread>

#include "enroll/core/register.h"
#include "fakes.h"

namespace {

using fakes::cp932;
using fakes::readFile;
using fakes::rosterBytes;
using fakes::writeFile;

const std::string kIdmA = "0123456789ABCDEF";
const std::string kIdmB = "FEDCBA9876543210";
const std::string kIdmC = "0011223344556677";
const std::string kIdmNew = "89ABCDEF01234567";
const std::string kQuestion = "\xEF\xBC\x9F";  // ？ U+FF1F

std::string newLine(const std::string& name, const std::string& idm) { return name + ",1,0,0,0,0,,,," + idm; }

const std::string kLineA = newLine("メンバーA", kIdmA);
const std::string kLineB = "メンバーB,0,1,0,0,0,,,2026年12月08日(火)09時05分07秒," + kIdmB;
const std::string kLineC = newLine("C", kIdmC);

// Boxes answered by the test. Each box also takes the roster lock for a
// moment: a handler still holding it would hang here.
class FakeMessages final : public enroll::Messages {
public:
    std::filesystem::path lockedRoster;
    std::vector<std::string> messages;
    std::vector<std::string> confirms;
    std::deque<bool> answers;           // for confirm(); Yes when empty
    std::function<void()> whileOpen;    // runs while a box is open

    void message(const std::string& text) override {
        checkUnlocked();
        messages.push_back(text);
        if (whileOpen) whileOpen();
    }
    bool confirm(const std::string& text) override {
        checkUnlocked();
        confirms.push_back(text);
        if (whileOpen) whileOpen();
        if (answers.empty()) return true;
        bool a = answers.front();
        answers.pop_front();
        return a;
    }

private:
    void checkUnlocked() {
        if (!lockedRoster.empty()) roster::RosterFile(lockedRoster).lock();
    }
};

class FakeCard final : public reader::IdmRead {
public:
    std::int32_t result = -1;
    std::string idm;  // written to buffer 1 with its NUL when result >= 0
    int calls = 0;
    std::int32_t GetRoviviDOm(char* buffer1, char* buffer2) override {
        ++calls;
        // The tool hands over 128 characters of code 1 each.
        for (std::size_t i = 0; i < reader::kBufferChars; ++i) {
            EXPECT_EQ(buffer1[i], '\x01');
            EXPECT_EQ(buffer2[i], '\x01');
        }
        if (result >= 0) std::copy(idm.c_str(), idm.c_str() + idm.size() + 1, buffer1);
        return result;
    }
};

class RegisterTest : public ::testing::Test {
protected:
    fakes::TempDir dir;
    FakeMessages boxes;
    FakeCard card;
    std::unique_ptr<enroll::Register> reg;
    int renders = 0;

    std::filesystem::path rosterPath() const { return dir.path() / "state_data.txt"; }
    std::filesystem::path workDir() const { return dir.path() / "cardenroll"; }
    void writeRoster(const std::vector<std::string>& lines) { writeFile(rosterPath(), rosterBytes(lines)); }
    std::string onDisk() const { return readFile(rosterPath()); }

    enroll::Register& start() {
        std::filesystem::create_directories(workDir());
        boxes.lockedRoster = rosterPath();
        reg = std::make_unique<enroll::Register>(
            enroll::RegisterPorts{roster::RosterFile(enroll::rosterPathFor(workDir())), card, boxes});
        reg->setObserver([this] { ++renders; });
        reg->Form_Load();
        return *reg;
    }

    // The tool's list shows exactly the lines of the file, in order.
    void expectListIsFile() {
        const auto lines = roster::parseLines(onDisk());
        EXPECT_EQ(reg->rosterLines, lines);
        EXPECT_EQ(reg->rosterLineCount, lines.size());
        ASSERT_EQ(reg->List1.size(), lines.size());
        for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(reg->List1[i], roster::toDisplay(lines[i]));
    }

    void enter(const std::string& name, const std::string& idm) {
        reg->username = name;
        reg->RoviviDO = idm;
        reg->save_Click();
    }

    int indexOf(const std::string& utf8Line) const {
        for (std::size_t i = 0; i < reg->List1.size(); ++i)
            if (reg->List1[i] == utf8Line) return static_cast<int>(i);
        return -1;
    }
};

// ---- roster list at start ------------------------------------------------

TEST_F(RegisterTest, ListsThreeLinesInFileOrderWhole) {
    writeRoster({kLineA, kLineB, kLineC});
    auto& r = start();
    EXPECT_EQ(r.rosterLineCount, 3u);
    EXPECT_EQ(r.List1, (std::vector<std::string>{kLineA, kLineB, kLineC}));
    EXPECT_EQ(r.rosterLines[0], cp932(kLineA));  // kept as the file's bytes
    EXPECT_EQ(r.List1Index, -1);
    EXPECT_TRUE(boxes.messages.empty());
    EXPECT_GT(renders, 0);
}

TEST_F(RegisterTest, EmptyLineInsideIsAnItemButTheFinalLineEndIsNot) {
    writeFile(rosterPath(), cp932(kLineA) + "\r\n\r\n" + kLineC + "\r\n");
    auto& r = start();
    EXPECT_EQ(r.List1, (std::vector<std::string>{kLineA, "", kLineC}));
    EXPECT_EQ(r.rosterLineCount, 3u);
}

TEST_F(RegisterTest, EmptyOrMissingRosterListsNothingAndCreatesNothing) {
    for (bool missing : {false, true}) {
        SCOPED_TRACE(missing ? "missing" : "empty");
        std::filesystem::remove(rosterPath());
        if (!missing) writeFile(rosterPath(), "");
        auto& r = start();
        EXPECT_TRUE(r.List1.empty());
        EXPECT_EQ(r.rosterLineCount, 0u);
        EXPECT_TRUE(boxes.messages.empty());
        EXPECT_EQ(std::filesystem::exists(rosterPath()), !missing);
    }
}

TEST_F(RegisterTest, UnreadableRosterSaysSoAndListsNothing) {
    std::filesystem::create_directories(rosterPath());  // a folder where the file should be
    auto& r = start();
    EXPECT_TRUE(r.List1.empty());
    ASSERT_EQ(boxes.messages.size(), 1u);
    EXPECT_NE(boxes.messages[0].find("Cannot read the roster file"), std::string::npos);
}

// ---- read button -----------------------------------------------------------

TEST_F(RegisterTest, ReadShowsNoCardOrTheCardsIdmAndTouchesNothingElse) {
    writeRoster({kLineA});
    auto& r = start();
    r.username = "X";
    const std::string before = onDisk();
    struct Case {
        std::int32_t result;
        std::string idm;
        std::string shown;
    } cases[] = {
        {-1, "", "No Card"},
        {-5, kIdmB, "No Card"},  // a negative result wins over whatever is in the buffer
        {0, kIdmB, kIdmB},
        {3, kIdmC, kIdmC},  // only the sign counts
        {-1, "", "No Card"},
    };
    for (const auto& c : cases) {
        card.result = c.result;
        card.idm = c.idm;
        const int rendersBefore = renders;
        r.road_Click();
        EXPECT_EQ(r.RoviviDO, c.shown);
        EXPECT_GT(renders, rendersBefore);
    }
    EXPECT_EQ(card.calls, 5);
    EXPECT_EQ(r.username, "X");
    EXPECT_EQ(r.List1, (std::vector<std::string>{kLineA}));
    EXPECT_EQ(onDisk(), before);
    EXPECT_TRUE(boxes.messages.empty());
}

TEST_F(RegisterTest, ReaderLibraryBoundBesideTheProgram) {
    struct Case {
        const char* name;
        std::filesystem::path libraryDir;
        std::string shown;
        bool reported;
    } cases[] = {
        {"missing", dir.path() / "no-library-here", "No Card", true},
        {"lacks its entry", FAKE_IDMREADLIB_NOENTRY_DIR, "No Card", true},
        {"reads a card", FAKE_IDMREADLIB_OK_DIR, "01A2B3C4D5E6F789", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeMessages libBoxes;
        enroll::LibraryReader library(c.libraryDir, libBoxes);
        std::filesystem::create_directories(workDir());
        enroll::Register r(enroll::RegisterPorts{roster::RosterFile(enroll::rosterPathFor(workDir())), library,
                                                 libBoxes});
        r.Form_Load();
        EXPECT_TRUE(libBoxes.messages.empty()) << "the library is not touched before the first press";
        r.road_Click();
        EXPECT_EQ(r.RoviviDO, c.shown);
        ASSERT_EQ(libBoxes.messages.size(), c.reported ? 1u : 0u);
        if (c.reported) {
            EXPECT_NE(libBoxes.messages[0].find("idmreadlib"), std::string::npos);
        }
        r.road_Click();  // said once, not at every press
        EXPECT_EQ(r.RoviviDO, c.shown);
        EXPECT_EQ(libBoxes.messages.size(), c.reported ? 1u : 0u);
    }
}

// ---- entry -------------------------------------------------------------------

struct EntryCase {
    const char* name;
    std::optional<std::vector<std::string>> roster;  // nullopt: no file
    std::string username;
    std::string idm;
    std::string written;  // the new line (UTF-8); empty for a refusal
    std::string says;     // part of the refusal's message
};

void PrintTo(const EntryCase& c, std::ostream* os) { *os << c.name; }

std::vector<std::string> members(int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) {
        char idm[17];
        std::snprintf(idm, sizeof idm, "%016X", 0x1000 + i);
        out.push_back(newLine("M" + std::to_string(i), idm));
    }
    return out;
}

class EntryTest : public RegisterTest, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(EntryTest, AppendsTheNewMemberOrRefusesWithoutWriting) {
    const auto& c = GetParam();
    if (c.roster) writeRoster(*c.roster);
    auto& r = start();
    const std::string before = c.roster ? onDisk() : std::string();
    const auto countBefore = r.rosterLineCount;

    enter(c.username, c.idm);

    if (c.written.empty()) {
        ASSERT_EQ(boxes.messages.size(), 1u);
        EXPECT_NE(boxes.messages[0].find(c.says), std::string::npos) << boxes.messages[0];
        EXPECT_EQ(std::filesystem::exists(rosterPath()), c.roster.has_value());
        if (c.roster) {
            EXPECT_EQ(onDisk(), before);
        }
        EXPECT_EQ(r.rosterLineCount, countBefore);
        EXPECT_EQ(r.username, c.username) << "the boxes keep their texts";
    } else {
        EXPECT_TRUE(boxes.messages.empty()) << boxes.messages[0];
        EXPECT_EQ(onDisk(), before + cp932(c.written) + "\r\n");
        EXPECT_EQ(r.rosterLineCount, countBefore + 1);
        ASSERT_FALSE(r.List1.empty());
        EXPECT_EQ(r.List1.back(), c.written);
        EXPECT_EQ(r.username, c.username);
    }
    expectListIsFile();
}

INSTANTIATE_TEST_SUITE_P(
    Register, EntryTest,
    ::testing::Values(
        EntryCase{"AppendedAfterTheLinesHeld", std::vector<std::string>{kLineA, kLineB}, "A", kIdmNew,
                  "A,1,0,0,0,0,,,," + kIdmNew, ""},
        EntryCase{"OnAnEmptyRoster", std::vector<std::string>{}, "A", kIdmNew, newLine("A", kIdmNew), ""},
        EntryCase{"OnAMissingRosterCreatesIt", std::nullopt, "A", kIdmNew, newLine("A", kIdmNew), ""},
        EntryCase{"JapaneseNameAsShiftJis", std::vector<std::string>{kLineA}, "山田　太郎", kIdmNew,
                  newLine("山田　太郎", kIdmNew), ""},
        EntryCase{"LowerCaseIdmUpperCased", std::vector<std::string>{kLineA}, "A", "89abcdef01234567",
                  newLine("A", kIdmNew), ""},
        EntryCase{"TenthMember", members(9), "A", kIdmNew, newLine("A", kIdmNew), ""},
        EntryCase{"EmptyName", std::vector<std::string>{kLineA}, "", kIdmNew, "", "name is empty"},
        EntryCase{"NameWithComma", std::vector<std::string>{kLineA}, "A,B", kIdmNew, "", "comma"},
        EntryCase{"NameWithQuote", std::vector<std::string>{kLineA}, "A\"B", kIdmNew, "", "double quote"},
        EntryCase{"NameWithLineFeed", std::vector<std::string>{kLineA}, "A\nB", kIdmNew, "", "line break"},
        EntryCase{"NameWithCarriageReturn", std::vector<std::string>{kLineA}, "A\r", kIdmNew, "", "line break"},
        EntryCase{"NameOutsideShiftJis", std::vector<std::string>{kLineA}, "김민준", kIdmNew, "", "Shift-JIS"},
        EntryCase{"NoCard", std::vector<std::string>{kLineA}, "A", "No Card", "", "16 hexadecimal digits"},
        EntryCase{"EmptyIdm", std::vector<std::string>{kLineA}, "A", "", "", "16 hexadecimal digits"},
        EntryCase{"EmptyIdmOnMissingRoster", std::nullopt, "A", "", "", "16 hexadecimal digits"},
        EntryCase{"FifteenDigits", std::vector<std::string>{kLineA}, "A", "0123456789ABCDE", "",
                  "16 hexadecimal digits"},
        EntryCase{"SeventeenDigits", std::vector<std::string>{kLineA}, "A", "0123456789ABCDEF0", "",
                  "16 hexadecimal digits"},
        EntryCase{"NotHex", std::vector<std::string>{kLineA}, "A", "0123456789ABCDEG", "",
                  "16 hexadecimal digits"},
        EntryCase{"PaddedIdm", std::vector<std::string>{kLineA}, "A", " 0123456789ABCDE", "",
                  "16 hexadecimal digits"},
        EntryCase{"CardAlreadyRegistered", std::vector<std::string>{kLineA, kLineB}, "New", kIdmB, "",
                  "already registered to メンバーB"},
        EntryCase{"CardAlreadyRegisteredTypedLowerCase", std::vector<std::string>{kLineA}, "New",
                  "0123456789abcdef", "", "already registered to メンバーA"},
        EntryCase{"EleventhMember", members(10), "A", kIdmNew, "", "already holds 10 members"}),
    [](const auto& info) { return std::string(info.param.name); });

// The file turned unreadable after the list was loaded: nothing is written
// over it, whichever button.
TEST_F(RegisterTest, NothingWrittenWhenTheRosterCannotBeRead) {
    writeRoster({kLineA});
    auto& r = start();
    std::filesystem::remove(rosterPath());
    std::filesystem::create_directories(rosterPath());
    enter("A", kIdmNew);
    r.List1Index = 0;
    r.delete_Click();
    ASSERT_EQ(boxes.messages.size(), 2u);
    for (const auto& m : boxes.messages) EXPECT_NE(m.find("nothing was written"), std::string::npos) << m;
    EXPECT_TRUE(std::filesystem::is_directory(rosterPath()));
    EXPECT_EQ(r.List1, (std::vector<std::string>{kLineA}));
}

TEST_F(RegisterTest, EntryKeepsLinesItCannotDecodeByteForByte) {
    // A stray 0x82 0xFF pair and a lone 0x81 are not CP932 characters.
    const std::string odd = "Odd\x82\xFF,1,0,0,0,0,,,,\x81" + kIdmC.substr(1);
    writeFile(rosterPath(), odd + "\r\n" + cp932(kLineA) + "\r\n");
    auto& r = start();
    EXPECT_NE(r.List1[0].find("\xEF\xBF\xBD"), std::string::npos) << "shown with a replacement character";
    enter("A", kIdmNew);
    EXPECT_EQ(onDisk(), odd + "\r\n" + cp932(kLineA) + "\r\n" + newLine("A", kIdmNew) + "\r\n");
}

TEST_F(RegisterTest, EntryGoesOnTopOfWhatTheBoardWroteMeanwhile) {
    writeRoster({kLineA, kLineC});
    start();
    // The board moves A to 授業 after the tool read the file.
    const std::string movedA = "メンバーA,0,1,0,0,0,,,2026年12月08日(火)09時05分07秒," + kIdmA;
    writeRoster({movedA, kLineC});
    enter("N", kIdmNew);
    EXPECT_EQ(onDisk(), rosterBytes({movedA, kLineC, newLine("N", kIdmNew)}));
    expectListIsFile();
    // A card the board's file gained meanwhile is refused too.
    writeRoster({movedA, kLineC, newLine("N", kIdmNew), kLineB});
    const std::string before = onDisk();
    enter("Other", kIdmB);
    ASSERT_EQ(boxes.messages.size(), 1u);
    EXPECT_NE(boxes.messages[0].find("メンバーB"), std::string::npos);
    EXPECT_EQ(onDisk(), before);
    expectListIsFile();
}

// The board holds the lock and writes while the tool's handler runs: the
// handler waits, then applies its change to what the board wrote.
TEST_F(RegisterTest, HandlersWaitForTheLockAndReadTheFileAfterIt) {
    const std::string movedA = "メンバーA,0,0,1,0,0,,,2026年12月08日(火)12時00分00秒," + kIdmA;
    struct Case {
        const char* name;
        std::function<void(enroll::Register&)> press;
        std::vector<std::string> after;
    } cases[] = {
        {"entry",
         [](enroll::Register& r) {
             r.username = "N";
             r.RoviviDO = kIdmNew;
             r.save_Click();
         },
         {movedA, kLineB, newLine("N", kIdmNew)}},
        {"deletion",
         [](enroll::Register& r) {
             r.List1Index = 1;
             r.delete_Click();
         },
         {movedA}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeRoster({kLineA, kLineB});
        auto& r = start();
        const roster::RosterFile file(rosterPath());
        auto held = std::unique_ptr<roster::RosterFile::Lock>(new roster::RosterFile::Lock(file.lock()));
        ASSERT_TRUE(held->held());
        boxes.lockedRoster.clear();  // the confirmation box opens while the board holds the lock
        std::thread tool([&] { c.press(r); });
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        writeRoster({movedA, kLineB});
        held.reset();
        tool.join();
        EXPECT_EQ(onDisk(), rosterBytes(c.after));
        EXPECT_TRUE(boxes.messages.empty());
    }
}

#ifndef _WIN32
TEST_F(RegisterTest, FailedWritesSaySoAndLeaveTheFile) {
    writeRoster({kLineA, kLineB});
    auto& r = start();
    const std::string before = onDisk();
    // The writer's temporary file cannot be made: a folder is in its place.
    std::filesystem::create_directories(dir.path() / "state_data.txt.new" / "x");

    enter("N", kIdmNew);
    ASSERT_EQ(boxes.messages.size(), 1u);
    EXPECT_NE(boxes.messages[0].find("Could not write"), std::string::npos);
    EXPECT_EQ(onDisk(), before);
    expectListIsFile();

    r.List1Index = 0;
    r.delete_Click();
    ASSERT_EQ(boxes.messages.size(), 2u);
    EXPECT_NE(boxes.messages[1].find("Could not write"), std::string::npos);
    EXPECT_EQ(onDisk(), before);
    expectListIsFile();
}
#endif

// ---- deletion -----------------------------------------------------------------

TEST_F(RegisterTest, DeleteWithoutSelectionOnlySaysSo) {
    writeRoster({kLineA, kLineB});
    auto& r = start();
    const std::string before = onDisk();
    r.delete_Click();
    EXPECT_EQ(boxes.messages, (std::vector<std::string>{"No Select Item !!"}));
    EXPECT_TRUE(boxes.confirms.empty());
    EXPECT_EQ(onDisk(), before);
    EXPECT_EQ(r.rosterLineCount, 2u);
}

TEST_F(RegisterTest, DeleteAsksWithTheWholeLineAndRemovesItOnYesOnly) {
    writeRoster({kLineA, kLineB, kLineC});
    auto& r = start();
    const std::string before = onDisk();

    r.List1Index = 0;
    boxes.answers = {false};
    r.delete_Click();
    ASSERT_EQ(boxes.confirms.size(), 1u);
    EXPECT_EQ(boxes.confirms[0], "{" + kLineA + "} Delete" + kQuestion);
    EXPECT_EQ(onDisk(), before);
    EXPECT_EQ(r.rosterLineCount, 3u);
    EXPECT_EQ(r.List1Index, 0) << "No keeps the selection";

    boxes.answers = {true};
    r.delete_Click();
    EXPECT_TRUE(boxes.messages.empty());
    EXPECT_EQ(onDisk(), rosterBytes({kLineB, kLineC}));
    EXPECT_EQ(r.List1, (std::vector<std::string>{kLineB, kLineC}));
    EXPECT_EQ(r.List1Index, -1);
    expectListIsFile();

    // Then an entry: after the remaining lines.
    enter("N", kIdmNew);
    EXPECT_EQ(onDisk(), rosterBytes({kLineB, kLineC, newLine("N", kIdmNew)}));
    expectListIsFile();
}

TEST_F(RegisterTest, DeleteRemovesTheMiddleAndLastLinesAndAnEmptyLine) {
    writeFile(rosterPath(), rosterBytes({kLineA, "", kLineB, kLineC}));
    auto& r = start();
    r.List1Index = 1;
    r.delete_Click();
    EXPECT_EQ(onDisk(), rosterBytes({kLineA, kLineB, kLineC}));
    r.List1Index = 2;
    r.delete_Click();
    EXPECT_EQ(onDisk(), rosterBytes({kLineA, kLineB}));
    r.List1Index = 0;
    r.delete_Click();
    r.List1Index = 0;
    r.delete_Click();
    EXPECT_EQ(onDisk(), "");
    EXPECT_TRUE(r.List1.empty());
    EXPECT_TRUE(boxes.messages.empty());
}

struct MeanwhileCase {
    const char* name;
    std::vector<std::string> boardWrote;  // the file when the Yes is given
    std::vector<std::string> after;       // the file after the deletion
    bool gone;                            // the member is no longer there
};

void PrintTo(const MeanwhileCase& c, std::ostream* os) { *os << c.name; }

const std::string kMovedA = "メンバーA,0,0,0,1,0,,,2026年12月09日(水)10時11分12秒," + kIdmA;
const std::string kMovedB = "メンバーB,0,0,0,0,1,,,2026年12月09日(水)10時11分13秒," + kIdmB;

class DeleteMeanwhileTest : public RegisterTest, public ::testing::WithParamInterface<MeanwhileCase> {};

// The confirmation box is open while the board writes; the deletion of A
// applies to the file as it is when Yes is given.
TEST_P(DeleteMeanwhileTest, AppliesToTheFileAsItIsNow) {
    const auto& c = GetParam();
    writeRoster({kLineA, kLineB, kLineC});
    auto& r = start();
    r.List1Index = 0;
    bool wrote = false;
    boxes.whileOpen = [&] {
        if (!wrote) writeRoster(c.boardWrote);
        wrote = true;
    };
    r.delete_Click();
    EXPECT_EQ(onDisk(), rosterBytes(c.after));
    if (c.gone) {
        ASSERT_EQ(boxes.messages.size(), 1u);
        EXPECT_NE(boxes.messages[0].find("メンバーA"), std::string::npos);
        EXPECT_NE(boxes.messages[0].find("no longer"), std::string::npos);
    } else {
        EXPECT_TRUE(boxes.messages.empty()) << boxes.messages[0];
    }
    expectListIsFile();
}

INSTANTIATE_TEST_SUITE_P(
    Register, DeleteMeanwhileTest,
    ::testing::Values(
        MeanwhileCase{"OthersMoved", {kLineA, kMovedB, kLineC}, {kMovedB, kLineC}, false},
        MeanwhileCase{"MemberMoved", {kMovedA, kMovedB, kLineC}, {kMovedB, kLineC}, false},
        MeanwhileCase{"LinesReordered", {kLineC, kMovedB, kMovedA}, {kLineC, kMovedB}, false},
        MeanwhileCase{"EntryAddedElsewhere", {kLineA, kLineB, kLineC, newLine("N", kIdmNew)},
                      {kLineB, kLineC, newLine("N", kIdmNew)}, false},
        MeanwhileCase{"MemberGone", {kMovedB, kLineC}, {kMovedB, kLineC}, true},
        MeanwhileCase{"SameNameOtherCard", {newLine("メンバーA", kIdmNew), kLineB},
                      {newLine("メンバーA", kIdmNew), kLineB}, true},
        MeanwhileCase{"RosterEmptied", {}, {}, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
