// CaptureSnapshot and WriteStatusPage on the board's fakes, and the
// snapshot key of Text_KeyPress: hold, 3-second rule, folders, names,
// failed downloads, order of the steps.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "board/publish/publish.h"
#include "fakes.h"
#include "page_bytes.h"

namespace {

namespace fs = std::filesystem;

constexpr double hms(int h, int m, double s) { return h * 3600.0 + m * 60.0 + s; }

class Snapshot : public fakes::BoardFixture {
protected:
    fs::path root() const { return dir.path() / "WebPictures"; }
    fs::path picture(const std::string& stamp) const { return root() / stamp.substr(0, 8) / (stamp + ".jpg"); }
    fs::path page(const std::string& stamp) const { return root() / stamp.substr(0, 8) / (stamp + ".html"); }

    // Names of the entries of a folder.
    static std::set<std::string> entries(const fs::path& folder) {
        std::set<std::string> out;
        for (const auto& e : fs::directory_iterator(folder)) out.insert(e.path().filename().string());
        return out;
    }

    // The board loaded on Wednesday 1 May 2024 at `seconds`.
    void loadAt(double seconds) {
        clock.set(2024, 5, 1, 3, seconds);
        load();
    }

    void press(char key) {
        std::int16_t code = key;
        top->Text_KeyPress(code);
        EXPECT_EQ(code, key) << "the key must reach the box unchanged";
    }

    std::string logText() const {
        std::string all;
        for (const auto& m : log.messages) all += m + "\n";
        return all;
    }
};

TEST_F(Snapshot, WorkedExampleEndToEnd) {
    loadAt(hms(9, 5, 7.6));
    // The page reads the roster afresh, not the board's copy from startup.
    fakes::writeFile(rosterPath(), pagebytes::kWorkedExampleRoster);
    ASSERT_FALSE(fs::exists(root()));

    bool pictureBeforePass = false, pageBeforePass = true;
    http.next = {true, 200, std::string("\xFF\xD8jpeg\0bytes\xFF\xD9", 14), ""};
    http.during = [&] {
        clock.advance(1.0);  // the transfer takes a second
        pump.pending.push_back([&] {
            pictureBeforePass = fs::exists(picture("20240501_090507"));
            pageBeforePass = fs::exists(page("20240501_090507"));
        });
    };
    const int passesBefore = pump.passes;
    top->CaptureSnapshot();

    ASSERT_EQ(http.urls.size(), 1u);
    EXPECT_EQ(http.urls[0], "http://vorklem:vorklem@camera.test/axis-cgi/jpg/image.cgi");
    EXPECT_GE(pump.waited, 1000u) << "one second's wait before the picture";
    EXPECT_GT(pump.passes, passesBefore);
    EXPECT_TRUE(pictureBeforePass) << "events run once after the download";
    EXPECT_FALSE(pageBeforePass) << "the page comes after that pass";
    EXPECT_EQ(top->pictureDateFolder, "20240501");
    EXPECT_EQ(fakes::readFile(picture("20240501_090507")), http.next.body);
    EXPECT_EQ(fakes::readFile(page("20240501_090507")), pagebytes::kWorkedExample);
    EXPECT_EQ(entries(root() / "20240501"), (std::set<std::string>{"20240501_090507.jpg", "20240501_090507.html"}));
    EXPECT_TRUE(log.messages.empty()) << logText();
}

TEST_F(Snapshot, LaterSnapshotOfTheDayReusesItsFolder) {
    loadAt(hms(9, 0, 0));
    top->CaptureSnapshot();
    const fs::path day = root() / "20240501";
    ASSERT_TRUE(fs::is_directory(day));
    fakes::writeFile(day / "keep.txt", "x");
    http.next.body = "SECOND";

    clock.advance(5);
    top->CaptureSnapshot();
    EXPECT_EQ(entries(root()), std::set<std::string>{"20240501"});
    EXPECT_EQ(entries(day), (std::set<std::string>{"keep.txt", "20240501_090000.jpg", "20240501_090000.html",
                                                   "20240501_090006.jpg", "20240501_090006.html"}));
    EXPECT_EQ(fakes::readFile(picture("20240501_090006")), "SECOND");
    EXPECT_EQ(fakes::readFile(picture("20240501_090000")), "JPEGDATA");
}

TEST_F(Snapshot, RequestAt235959IsFiledUnderTheOldDate) {
    loadAt(hms(23, 59, 59.2));
    top->CaptureSnapshot();
    EXPECT_EQ(top->pictureDateFolder, "20240501");
    EXPECT_TRUE(fs::exists(picture("20240501_235959")));
    ASSERT_TRUE(fs::exists(page("20240501_235959")));
    EXPECT_EQ(entries(root()), std::set<std::string>{"20240501"});
    // The page tells when it was written: after midnight, a Thursday.
    const std::string pageText = fakes::readFile(page("20240501_235959"));
    EXPECT_NE(pageText.find(fakes::cp932("2024年05月02日(木)\u300000時00分00秒")), std::string::npos);
}

struct FailedDownload {
    const char* what;
    board::HttpResult result;
};
void PrintTo(const FailedDownload& c, std::ostream* os) { *os << c.what; }

class SnapshotFailedDownload : public Snapshot, public ::testing::WithParamInterface<FailedDownload> {};

TEST_P(SnapshotFailedDownload, NoPictureButThePage) {
    loadAt(hms(10, 0, 0));
    fakes::writeFile(rosterPath(), pagebytes::kWorkedExampleRoster);
    http.next = GetParam().result;
    top->CaptureSnapshot();

    EXPECT_FALSE(fs::exists(picture("20240501_100000")));
    ASSERT_TRUE(fs::exists(page("20240501_100000")));
    EXPECT_EQ(entries(root() / "20240501"), std::set<std::string>{"20240501_100000.html"})
        << "nothing half-written is left behind";
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_NE(log.messages[0].find("http://camera.test/axis-cgi/jpg/image.cgi"), std::string::npos) << logText();
    EXPECT_EQ(logText().find("vorklem"), std::string::npos) << logText();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SnapshotFailedDownload,
    ::testing::Values(
        FailedDownload{"WrongAccount",
                       {false, 401, "", "Error transferring http://vorklem:vorklem@camera.test/x - Unauthorized"}},
        FailedDownload{"CameraDown", {false, 0, "", "Connection refused"}},
        FailedDownload{"CutShort", {false, 200, "\xFF\xD8half", "incomplete answer: 6 of 9000 bytes"}},
        FailedDownload{"NeverAnswers", {false, 0, "", "no complete answer within 15 s"}}),
    [](const auto& info) { return std::string(info.param.what); });

// A snapshot key accepted during a long transfer runs a further snapshot
// inside this one; across midnight it files under the new date, while the
// first page still goes beside the first picture.
TEST_F(Snapshot, NestedSnapshotAcrossMidnightKeepsEachPageBesideItsPicture) {
    fakes::writeFile(rosterPath(), pagebytes::kWorkedExampleRoster);
    loadAt(hms(23, 59, 50.0));
    int gets = 0;
    http.during = [&] {
        if (++gets != 1) return;
        clock.advance(3.0);  // a slow camera: midnight passes meanwhile
        press('0');
    };
    clock.setSeconds(hms(23, 59, 57.6));
    press('0');

    ASSERT_EQ(http.urls.size(), 2u);
    EXPECT_EQ(top->pictureDateFolder, "20240502");
    EXPECT_EQ(entries(root() / "20240501"),
              (std::set<std::string>{"20240501_235957.jpg", "20240501_235957.html"}));
    EXPECT_EQ(entries(root() / "20240502"),
              (std::set<std::string>{"20240502_000001.jpg", "20240502_000001.html"}));
    EXPECT_NE(fakes::readFile(page("20240501_235957")).find("<img src=\"20240501_235957.jpg\">"), std::string::npos);
    EXPECT_NE(fakes::readFile(page("20240502_000001")).find("<img src=\"20240502_000001.jpg\">"), std::string::npos);
}

TEST_F(Snapshot, FileInTheWayOfTheDayFolderIsReported) {
    loadAt(hms(8, 0, 0));
    fakes::writeFile(root() / "20240501", "not a folder");
    top->CaptureSnapshot();
    EXPECT_TRUE(http.urls.empty()) << "nowhere to put the picture";
    EXPECT_FALSE(log.messages.empty());
    EXPECT_EQ(fakes::readFile(root() / "20240501"), "not a folder");
}

// A page without its members would misreport the room: none is written.
TEST_F(Snapshot, UnreadableRosterWritesNoPage) {
    loadAt(hms(8, 0, 0));
    fs::create_directories(rosterPath());  // a folder where the file should be
    log.messages.clear();
    top->CaptureSnapshot();
    EXPECT_TRUE(fs::exists(picture("20240501_080000")));
    EXPECT_FALSE(fs::exists(page("20240501_080000")));
    EXPECT_EQ(log.messages.size(), 1u) << logText();
}

TEST_F(Snapshot, PageReplacesAnEarlierOneOfTheSameName) {
    loadAt(hms(8, 0, 0));
    fakes::writeFile(page("20240501_080000"), "old page that is longer than the new one would ever be" +
                                                  std::string(4000, 'x'));
    top->CaptureSnapshot();
    EXPECT_EQ(fakes::readFile(page("20240501_080000")).rfind("<html>", 0), 0u);
    EXPECT_EQ(fakes::readFile(page("20240501_080000")).find('x'), std::string::npos);
}

// ---- the snapshot hold ------------------------------------------------------

struct HoldCase {
    const char* what;
    std::int16_t hold;
    std::int32_t holdTime;
    double now;
    bool taken;
};
void PrintTo(const HoldCase& c, std::ostream* os) { *os << c.what; }

class SnapshotHold : public Snapshot, public ::testing::WithParamInterface<HoldCase> {};

TEST_P(SnapshotHold, RequestAgainstTheHold) {
    const HoldCase& c = GetParam();
    loadAt(hms(7, 0, 0));
    top->snapshotHold = c.hold;
    top->snapshotHoldTime = c.holdTime;
    clock.setSeconds(c.now);
    top->CaptureSnapshot();

    EXPECT_EQ(http.urls.size(), c.taken ? 1u : 0u);
    EXPECT_EQ(fs::exists(root()), c.taken);
    EXPECT_EQ(top->pictureDateFolder, c.taken ? "20240501" : "");
    // A request that finds the hold set leaves it as it was.
    EXPECT_EQ(top->snapshotHold, c.taken ? 0 : c.hold);
    EXPECT_EQ(top->snapshotHoldTime, c.holdTime);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SnapshotHold,
    ::testing::Values(HoldCase{"NeverSet", 0, 0, 1000.0, true},
                      HoldCase{"Exactly30sStillHeld", 1, 1000, 1030.0, false},
                      HoldCase{"After30_5sTakenAndCleared", 1, 1000, 1030.5, true},
                      HoldCase{"JustSet", 1, 1000, 1000.0, false},
                      // Set at 23:59:50: still held 20 s later, after midnight...
                      HoldCase{"AcrossMidnightHeld", 1, 86390, 10.0, false},
                      // ...and lapsed 31 s later.
                      HoldCase{"AcrossMidnightLapsed", 1, 86390, 21.0, true}),
    [](const auto& info) { return std::string(info.param.what); });

// The hold as a member's return from class sets it.
TEST_F(Snapshot, ReturnFromClassHoldsSnapshotsFor30Seconds) {
    writeRoster({"Member A,0,1,0,0,0,,,,0123456789ABCDEF"});
    loadAt(hms(12, 0, 0));
    reader.card = "0123456789ABCDEF";
    clock.advance(5);
    swingTo(board::kPinX - 150);  // 授業 -> 在室
    ASSERT_EQ(top->snapshotHold, 1);

    clock.advance(10);
    press('0');
    EXPECT_TRUE(http.urls.empty());
    clock.advance(21);
    press('0');
    EXPECT_EQ(http.urls.size(), 1u);
}

// ---- the snapshot key -------------------------------------------------------

struct KeyCase {
    const char* what;
    char key;
    std::int32_t stored;
    double now;
    bool accepted;
    std::int32_t storedAfter;
};
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.what; }

class SnapshotKey : public Snapshot, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(SnapshotKey, ThreeSecondRule) {
    const KeyCase& c = GetParam();
    loadAt(hms(15, 0, 0));
    top->lastSnapshotKeyTime = c.stored;
    clock.setSeconds(c.now);
    press(c.key);
    EXPECT_EQ(http.urls.size(), c.accepted ? 1u : 0u);
    EXPECT_EQ(top->lastSnapshotKeyTime, c.storedAfter);
    EXPECT_EQ(journal.count("exitNow"), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SnapshotKey,
    ::testing::Values(KeyCase{"UpperZ", 'Z', 1000, 1010.0, false, 1000},
                      KeyCase{"LetterA", 'a', 1000, 1010.0, false, 1000},
                      KeyCase{"DigitOne", '1', 1000, 1010.0, false, 1000},
                      KeyCase{"Space", ' ', 1000, 1010.0, false, 1000},
                      KeyCase{"After2s", '0', 1000, 1002.0, false, 1000},
                      KeyCase{"AfterExactly3s", '0', 1000, 1003.0, false, 1000},
                      KeyCase{"After3_01s", '0', 1000, 1003.01, true, 1003},
                      KeyCase{"After4s", '0', 1000, 1004.0, true, 1004},
                      KeyCase{"HalfRoundsToEven", '0', 1000, 1100.5, true, 1100},
                      // Stored at 23:59:59; 3 s later is 00:00:02.
                      KeyCase{"AcrossMidnightExactly3s", '0', 86399, 2.0, false, 86399},
                      KeyCase{"AcrossMidnightAfter3_6s", '0', 86399, 2.6, true, 3}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(Snapshot, KeyWithinThreeSecondsOfStartupDoesNothing) {
    loadAt(hms(15, 0, 0));
    clock.advance(2.9);
    press('0');
    EXPECT_TRUE(http.urls.empty());
    clock.advance(0.2);
    press('0');
    EXPECT_EQ(http.urls.size(), 1u);
}

// An accepted key during the hold makes no picture, yet restarts the window.
TEST_F(Snapshot, KeyAcceptedDuringTheHoldStartsANewWindow) {
    loadAt(hms(16, 0, 0));
    top->snapshotHold = 1;
    top->snapshotHoldTime = static_cast<std::int32_t>(hms(16, 0, 10));
    clock.setSeconds(hms(16, 0, 15));
    press('0');
    EXPECT_EQ(top->lastSnapshotKeyTime, hms(16, 0, 15));
    EXPECT_TRUE(http.urls.empty());
    EXPECT_FALSE(fs::exists(root()));

    clock.setSeconds(hms(16, 0, 17.5));  // 2.5 s after the accepted press
    press('0');
    EXPECT_EQ(top->lastSnapshotKeyTime, hms(16, 0, 15));

    clock.setSeconds(hms(16, 0, 41));  // 26 s after it, 31 s after the hold
    press('0');
    EXPECT_EQ(http.urls.size(), 1u);
}

TEST_F(Snapshot, LowerZShowsTheCursorRestoresTheWindowAndEnds) {
    loadAt(hms(17, 0, 0));
    std::int16_t code = 'z';
    EXPECT_THROW(top->Text_KeyPress(code), fakes::ExitCalled);
    const int shown = journal.indexOf("showCursor"), normal = journal.indexOf("restoreNormal"),
              exited = journal.indexOf("exitNow");
    ASSERT_GE(shown, 0);
    EXPECT_LT(shown, normal);
    EXPECT_LT(normal, exited);
    EXPECT_TRUE(http.urls.empty());
}

}  // namespace
