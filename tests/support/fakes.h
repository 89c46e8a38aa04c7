// Fakes of the board's ports and a fixture that runs a Board in a
// temporary working folder. Shared by the core, publish and weather tests.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "board/core/board.h"
#include "platform/platform.h"
#include "roster/roster.h"

namespace fakes {

// Calls of every fake land here in order, so tests can check sequences.
struct Journal {
    std::vector<std::string> entries;
    void add(std::string s) { entries.push_back(std::move(s)); }
    std::size_t count(const std::string& s) const {
        std::size_t n = 0;
        for (const auto& e : entries) n += e == s;
        return n;
    }
    // Index of the first entry equal to `s`, or -1.
    int indexOf(const std::string& s) const {
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (entries[i] == s) return static_cast<int>(i);
        return -1;
    }
};

// One clock for all three readings: seconds since midnight, the local wall
// clock and the millisecond counter move together.
class FakeClock final : public board::Clock {
public:
    // Day and time of day; seconds may carry a fraction.
    void set(int year, int month, int day, int weekday, double secondsOfDay) {
        year_ = year;
        month_ = month;
        day_ = day;
        weekday_ = weekday;
        seconds_ = secondsOfDay;
    }
    void setSeconds(double s) { seconds_ = s; }
    void setMilliseconds(std::uint32_t ms) { ms_ = ms; }
    // Moves all readings forward, across midnight when it comes.
    void advance(double seconds) {
        ms_ += static_cast<std::uint32_t>(std::llround(seconds * 1000.0));
        seconds_ += seconds;
        while (seconds_ >= 86400.0) {
            seconds_ -= 86400.0;
            ++day_;
            weekday_ = (weekday_ + 1) % 7;
        }
    }

    double secondsSinceMidnight() override { return seconds_; }
    plat::LocalTime localTime() override {
        plat::LocalTime t;
        t.year = year_;
        t.month = month_;
        t.day = day_;
        t.weekday = weekday_;
        const auto whole = static_cast<long>(std::floor(seconds_));
        t.hour = static_cast<int>(whole / 3600);
        t.minute = static_cast<int>(whole / 60 % 60);
        t.second = static_cast<int>(whole % 60);
        t.millisecond = static_cast<int>((seconds_ - std::floor(seconds_)) * 1000.0);
        return t;
    }
    std::uint32_t milliseconds() override { return ms_; }
    std::string timeText() override { return plat::regionalTimeText(localTime()); }
    std::string dateText() override { return plat::regionalDateText(localTime()); }

private:
    int year_ = 2026, month_ = 12, day_ = 8, weekday_ = 2;  // Tuesday 8 December 2026
    double seconds_ = 9 * 3600.0;
    std::uint32_t ms_ = 1000000;
};

class FakeCursor final : public board::Cursor {
public:
    explicit FakeCursor(Journal& j) : journal_(j) {}
    board::Point at{board::kPinX, board::kPinY};
    int hidden = 0;
    std::vector<board::Point> moves;

    board::Point pos() override { return at; }
    void setPos(int x, int y) override {
        at = {x, y};
        moves.push_back(at);
        journal_.add("setPos " + std::to_string(x) + "," + std::to_string(y));
    }
    void show(bool visible) override {
        hidden += visible ? -1 : 1;
        journal_.add(visible ? "showCursor" : "hideCursor");
    }

private:
    Journal& journal_;
};

// A reader with a card that the test lays and removes.
class FakeReader final : public reader::CardRW {
public:
    explicit FakeReader(Journal& j) : journal_(j) {}
    std::string card;  // empty: no card on the reader
    int reads = 0;

    void FelicaRWOpen() override { journal_.add("FelicaRWOpen"); }
    void FelicaRWClose() override { journal_.add("FelicaRWClose"); }
    std::int32_t RoviviDOm(char* b1, char*) override {
        ++reads;
        journal_.add("RoviviDOm");
        if (card.empty()) return -1;
        std::copy(card.begin(), card.end(), b1);
        b1[card.size()] = '\0';
        return 0;
    }

private:
    Journal& journal_;
};

// The event loop: `pending` runs on the next processPending(); waitFor
// moves the clock and fires what was scheduled for that time.
class FakePump final : public board::EventPump {
public:
    FakePump(Journal& j, FakeClock& c) : journal_(j), clock_(c) {}
    std::deque<std::function<void()>> pending;
    // (due on the millisecond counter, event)
    std::vector<std::pair<std::uint32_t, std::function<void()>>> timed;
    int passes = 0;
    std::uint32_t waited = 0;

    void at(std::uint32_t dueMs, std::function<void()> f) { timed.emplace_back(dueMs, std::move(f)); }

    void processPending() override {
        ++passes;
        auto now = std::move(pending);
        pending.clear();
        for (auto& f : now) f();
    }
    void waitFor(std::uint32_t ms) override {
        waited += ms;
        const std::uint32_t start = clock_.milliseconds();
        clock_.advance(ms / 1000.0);
        // Fire what fell due during the wait (in counter order, wrap-aware).
        std::vector<std::function<void()>> due;
        for (auto it = timed.begin(); it != timed.end();) {
            if (static_cast<std::uint32_t>(it->first - start) <= ms) {
                due.push_back(std::move(it->second));
                it = timed.erase(it);
            } else {
                ++it;
            }
        }
        for (auto& f : due) f();
    }

private:
    Journal& journal_;
    FakeClock& clock_;
};

struct ExitCalled {};

class FakeWindow final : public board::Window {
public:
    explicit FakeWindow(Journal& j) : journal_(j) {}
    void maximise() override { journal_.add("maximise"); }
    void restoreNormal() override { journal_.add("restoreNormal"); }
    [[noreturn]] void exitNow() override {
        journal_.add("exitNow");
        throw ExitCalled{};
    }
    void focusKeySink() override { journal_.add("focusKeySink"); }

private:
    Journal& journal_;
};

class FakeHttp final : public board::HttpClient {
public:
    explicit FakeHttp(Journal& j) : journal_(j) {}
    board::HttpResult next{true, 200, "JPEGDATA", ""};
    std::vector<std::string> urls;
    std::function<void()> during;  // runs while the request waits

    board::HttpResult get(const std::string& url) override {
        urls.push_back(url);
        journal_.add("httpGet");
        if (during) during();
        return next;
    }

private:
    Journal& journal_;
};

class FakeDesktop final : public board::Desktop {
public:
    FakeDesktop(Journal& j, FakeClock& c) : journal_(j), clock_(c) {}
    bool openOk = true;
    WindowId player = 0;  // what findWindow finds

    bool openWithShell(const std::string& file, std::string* error) override {
        journal_.add("open " + file);
        if (!openOk && error) *error = "cannot open";
        return openOk;
    }
    void sendCtrlChord(const std::string& key) override { journal_.add("ctrl+" + key + " @" + stamp()); }
    WindowId findWindow(const std::string& title) override {
        journal_.add("find " + title);
        return player;
    }
    void activate(WindowId w) override { journal_.add("activate " + std::to_string(w)); }
    void closeWindow(WindowId w) override { journal_.add("close " + std::to_string(w) + " @" + stamp()); }
    void restoreFocus() override { journal_.add("restoreFocus"); }

private:
    std::string stamp() { return std::to_string(clock_.milliseconds()); }
    Journal& journal_;
    FakeClock& clock_;
};

class FakeLog final : public board::Log {
public:
    std::vector<std::string> messages;
    void warn(const std::string& m) override { messages.push_back(m); }
};

// UTF-8 -> CP932 bytes, for fixtures.
inline std::string cp932(const std::string& utf8) {
    auto b = plat::utf8ToCp932(utf8);
    if (!b) throw std::runtime_error("not representable in CP932: " + utf8);
    return *b;
}

// Roster lines (UTF-8) as the file's CP932 bytes with CR LF.
inline std::string rosterBytes(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) out += cp932(l) + "\r\n";
    return out;
}

inline void writeFile(const std::filesystem::path& p, const std::string& bytes) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

inline std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A fresh temporary folder, removed again at the end.
class TempDir {
public:
    TempDir() {
        auto base = std::filesystem::temp_directory_path();
        std::random_device rd;
        for (;;) {
            path_ = base / ("roomboard-test-" + std::to_string(rd()) + "-" + std::to_string(counter()++));
            if (std::filesystem::create_directory(path_)) break;
        }
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    static int& counter() {
        static int c = 0;
        return c;
    }
    std::filesystem::path path_;
};

// A Board on fakes, in its own working folder.
// Every port of the board but its folder, as fakes.
struct FakePorts {
    Journal journal;
    FakeClock clock;
    FakeCursor cursor{journal};
    FakeReader reader{journal};
    FakePump pump{journal, clock};
    FakeWindow window{journal};
    FakeHttp http{journal};
    FakeDesktop desktop{journal, clock};
    FakeLog log;

    // `view` and `client` stand in for the fake window and HTTP when given.
    board::BoardPorts ports(const std::filesystem::path& folder, const std::string& cameraHost = "camera.test",
                            board::Window* view = nullptr, board::HttpClient* client = nullptr) {
        return board::BoardPorts{clock,   cursor, reader, pump, view ? *view : window, client ? *client : http,
                                 desktop, log,    folder, cameraHost};
    }
};

class BoardFixture : public ::testing::Test, protected FakePorts {
protected:
    TempDir dir;
    // A real client instead of `http`, when set before load().
    board::HttpClient* httpOverride = nullptr;
    std::unique_ptr<board::Board> top;

    std::filesystem::path rosterPath() const { return dir.path() / "state_data.txt"; }
    void writeRoster(const std::vector<std::string>& lines) { writeFile(rosterPath(), rosterBytes(lines)); }
    std::string rosterOnDisk() const { return readFile(rosterPath()); }

    // Creates the board and runs its load handler at the clock's time.
    board::Board& load(const std::string& cameraHost = "camera.test") {
        top = std::make_unique<board::Board>(ports(dir.path(), cameraHost, nullptr, httpOverride));
        top->Form_Load();
        return *top;
    }

    // A swing to x (card handling included) at the current clock.
    void swingTo(int x, int y = board::kPinY) {
        cursor.at = {x, y};
        top->Form_MouseMove();
    }
};

}  // namespace fakes
