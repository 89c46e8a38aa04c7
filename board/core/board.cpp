#include "board/core/board.h"

#include <cmath>
#include <cstdio>

namespace board {
namespace {

constexpr double kSecondsPerDay = 86400.0;
constexpr std::string_view kWeekdays[] = {"日", "月", "火", "水", "木", "金", "土"};

}  // namespace

std::int32_t roundHalfEven(double seconds) {
    double whole = std::floor(seconds);
    double frac = seconds - whole;
    if (frac > 0.5 || (frac == 0.5 && std::fmod(whole, 2.0) != 0.0)) whole += 1.0;
    return static_cast<std::int32_t>(whole);
}

std::string changeStamp(const plat::LocalTime& t) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "%04d年%02d月%02d日(%s)%02d時%02d分%02d秒", t.year, t.month, t.day,
                  std::string(kWeekdays[((t.weekday % 7) + 7) % 7]).c_str(), t.hour, t.minute, t.second);
    return buf;
}

double SystemClock::secondsSinceMidnight() {
    auto t = plat::localNow();
    return t.hour * 3600.0 + t.minute * 60.0 + t.second + t.millisecond / 1000.0;
}

Board::Board(BoardPorts ports) : ports_(std::move(ports)), roster_(ports_.workDir / "state_data.txt") {}

// ---- controls -------------------------------------------------------------

void Board::notify(Control control, int index) {
    if (observer_) observer_->screenChanged(control, index);
}

void Board::setText(int index, std::string_view text) {
    if (screen_.text[index] == text) return;
    screen_.text[index] = text;
    notify(Control::Text, index);
}

void Board::setTextColor(int index, std::uint32_t color) {
    if (color != kBlack) highlighted_ = true;
    if (screen_.textColor[index] == color) return;
    screen_.textColor[index] = color;
    notify(Control::Text, index);
}

void Board::setLabel1Color(int column, std::uint32_t color) {
    if (color != kBlack) highlighted_ = true;
    if (screen_.label1Color[column] == color) return;
    screen_.label1Color[column] = color;
    notify(Control::Label1, column);
}

void Board::setLabel2(int row, std::string_view caption) {
    if (screen_.label2[row] == caption) return;
    screen_.label2[row] = caption;
    notify(Control::Label2, row);
}

void Board::setLabel2Color(int row, std::uint32_t color) {
    if (color != kBlack) highlighted_ = true;
    if (screen_.label2Color[row] == color) return;
    screen_.label2Color[row] = color;
    notify(Control::Label2, row);
}

void Board::setLabel3(std::string_view caption) {
    if (screen_.label3 == caption) return;
    screen_.label3 = caption;
    notify(Control::Label3, 0);
}

void Board::setLabel4(std::string_view caption) {
    if (screen_.label4 == caption) return;
    screen_.label4 = caption;
    notify(Control::Label4, 0);
}

void Board::setLabel3Color(std::uint32_t color) {
    if (screen_.label3Color == color) return;
    screen_.label3Color = color;
    notify(Control::Label3, 0);
}

void Board::setLabel4Color(std::uint32_t color) {
    if (screen_.label4Color == color) return;
    screen_.label4Color = color;
    notify(Control::Label4, 0);
}

// ---- roster ---------------------------------------------------------------

void Board::loadRoster(const std::string& bytes) {
    roster::FieldStream f = roster::parseFields(bytes, roster::kStartupFieldLimit);
    rosterFieldCount = static_cast<std::int16_t>(f.count());
    for (int k = 0; k < kRows; ++k) {
        const std::size_t base = static_cast<std::size_t>(10 * k);
        for (int c = 0; c < kStates; ++c)
            setText(cellIndex(k, c), f.at(base + 1 + c) == "1" ? kStateMarker : std::string_view());
        memberName_[k] = f.at(base + roster::kName);
        setLabel2(k, roster::toDisplay(memberName_[k]));
        memberIDm[k] = f.at(base + roster::kIdm);
        lastChange[k] = f.at(base + roster::kStamp);
        const auto rec = static_cast<std::size_t>(k);
        rowBytes_[k] = rec < f.recordBytes.size() ? f.recordBytes[rec] : std::string();
        rowIsLine_[k] = rec < f.recordIsLine.size() ? f.recordIsLine[rec] : true;
    }
    rosterTail_ = f.tail;
    knownRoster_ = bytes;
    rosterLoaded_ = true;
}

bool Board::syncRosterFromDisk() {
    auto stamp = plat::fileStamp(roster_.path());
    if (rosterLoaded_ && stamp == knownStamp_) return false;
    std::string error;
    auto bytes = roster_.read(&error);
    if (!bytes) {
        reportProblem("名簿ファイルを読めません: " + error);
        return false;
    }
    knownStamp_ = stamp;
    if (rosterLoaded_ && *bytes == knownRoster_) return false;

    // Keep the selected member selected wherever the other program put them.
    std::string selectedIdm;
    if (selectedRow > 0) selectedIdm = memberIDm[selectedRow / 10 - 1];
    loadRoster(*bytes);
    selectedRow = 0;
    for (int r = 0; r < kRows && !selectedIdm.empty(); ++r) {
        if (memberIDm[r] == selectedIdm) {
            selectedRow = static_cast<std::int16_t>(10 * (r + 1));
            break;
        }
    }
    if (screen_.warning.rfind("名簿ファイルを読めません", 0) == 0) clearProblem();
    return true;
}

std::string Board::composeRoster(Rewrite kind) {
    std::string out;
    const int n = std::min(kRows, rosterFieldCount / roster::kFieldsPerRecord);
    for (int r = 0; r < n; ++r) {
        if (!rowIsLine_[r]) {
            out += rowBytes_[r];
            continue;
        }
        roster::RosterRecord rec;
        rec[roster::kName] = memberName_[r];
        for (int c = 0; c < kStates; ++c) {
            bool set = kind == Rewrite::Nightly ? c == kStates - 1 : screen_.text[cellIndex(r, c)] == kStateMarker;
            rec[roster::kFirstState + c] = set ? "1" : "0";
        }
        rec[roster::kStamp] = lastChange[r];
        rec[roster::kIdm] = memberIDm[r];
        out += roster::joinRecord(rec);
        out += roster::kLineEnd;
    }
    out += rosterTail_;
    return out;
}

bool Board::rewriteRoster(Rewrite kind) {
    if (!rosterLoaded_) {
        reportProblem("名簿ファイルを読めないので書き込みません");
        return false;
    }
    auto lock = roster_.lock();
    std::string error;
    auto disk = roster_.read(&error);
    if (!disk) {
        reportProblem("名簿ファイルを読めません: " + error);
        return false;
    }
    if (*disk != knownRoster_) {
        // The registration tool wrote meanwhile: take its file and put this
        // handler's change on top, so its entry or deletion is not undone.
        const int sel = selectedRow > 0 ? selectedRow / 10 - 1 : -1;
        const std::string idm = sel >= 0 ? memberIDm[sel] : std::string();
        std::array<std::string, kStates> cells{};
        for (int c = 0; c < kStates && sel >= 0; ++c) cells[c] = screen_.text[cellIndex(sel, c)];
        loadRoster(*disk);
        selectedRow = 0;
        for (int r = 0; r < kRows && !idm.empty(); ++r) {
            if (memberIDm[r] != idm) continue;
            selectedRow = static_cast<std::int16_t>(10 * (r + 1));
            if (kind == Rewrite::Swing)
                for (int c = 0; c < kStates; ++c) setText(cellIndex(r, c), cells[c]);
            break;
        }
        if (kind == Rewrite::Nightly) moveMarkersHome();
    }
    if (kind == Rewrite::Swing && selectedRow > 0) {
        const int r = selectedRow / 10 - 1;
        lastChange[r] = roster::toFileBytes(changeStamp(ports_.clock.localTime())).value_or(std::string());
    }
    const std::string bytes = composeRoster(kind);
    if (!roster_.write(bytes, &error)) {
        reportProblem("名簿ファイルに書き込めません（次の操作で再試行）: " + error);
        return false;
    }
    knownRoster_ = bytes;
    knownStamp_ = plat::fileStamp(roster_.path());
    clearProblem();
    return true;
}

void Board::reportProblem(const std::string& message) {
    // Said once per problem: the per-second roster check must not flood the log.
    if (screen_.warning == message) return;
    screen_.warning = message;
    notify(Control::Warning, 0);
    ports_.log.warn(message);
}

void Board::clearProblem() {
    if (screen_.warning.empty()) return;
    screen_.warning.clear();
    notify(Control::Warning, 0);
}

double Board::secondsSince(std::int32_t stored) {
    double e = ports_.clock.secondsSinceMidnight() - stored;
    return e < 0 ? e + kSecondsPerDay : e;
}

// ---- startup and unload ---------------------------------------------------

void Board::Form_Load() {
    ports_.cursor.show(false);
    lastTouchTime = roundHalfEven(ports_.clock.secondsSinceMidnight());
    lastSnapshotKeyTime = roundHalfEven(ports_.clock.secondsSinceMidnight());
    snapshotHold = 0;
    std::string error;
    knownStamp_ = plat::fileStamp(roster_.path());
    if (auto bytes = roster_.read(&error))
        loadRoster(*bytes);
    else
        reportProblem("名簿ファイルを読めません: " + error);
    ports_.cursor.setPos(kPinX, kPinY);
    ports_.window.maximise();
    setLabel3Color(kOrange);
    setLabel4Color(kOrange);
    ports_.reader.FelicaRWOpen();
    selectorActive = 0;
}

void Board::Form_Unload() { ports_.cursor.show(true); }

void Board::Delay(std::int32_t ms) {
    const std::uint32_t wanted = ms > 0 ? static_cast<std::uint32_t>(ms) : 0;
    const std::uint32_t t0 = ports_.clock.milliseconds();
    for (;;) {
        const std::uint32_t now = ports_.clock.milliseconds();
        ports_.pump.processPending();
        const std::uint32_t elapsed = now - t0;  // modulo 2^32: survives the wrap
        if (elapsed >= wanted) return;
        ports_.pump.waitFor(wanted - elapsed);
    }
}

// ---- card touch -----------------------------------------------------------

void Board::Form_MouseMove() {
    std::string buffer1 = reader::freshBuffer();
    std::string buffer2 = reader::freshBuffer();
    const Point p = ports_.cursor.pos();
    if (std::abs(p.y - kPinY) > 10) ports_.cursor.setPos(p.x, kPinY);
    if (std::abs(p.x - kPinX) <= 100) {
        selectorActive = 0;
        return;
    }
    selectorActive = 1;
    syncRosterFromDisk();

    const double e = ports_.clock.secondsSinceMidnight() - lastTouchTime;
    if (e > 2 || e < 0) {
        ports_.reader.RoviviDOm(buffer1.data(), buffer2.data());
        currentIDm = reader::idmFromBuffer(buffer1.data());
    }

    if ((currentIDm == kWeatherCard1 || currentIDm == kWeatherCard2) && showRunning == 0) RunWeatherShow();

    // An empty IDm is no card: it must not pick a row whose IDm field is blank.
    // A row shifted out of its line holds some other field where the IDm
    // should be; a move there could not be written back.
    for (int r = 0; r < kRows && !currentIDm.empty(); ++r) {
        if (memberIDm[r] != currentIDm || !rowIsLine_[r]) continue;
        selectedRow = static_cast<std::int16_t>(10 * (r + 1));
        lastTouchTime = roundHalfEven(ports_.clock.secondsSinceMidnight());
        setLabel2Color(r, kOrange);
        break;
    }

    if (selectedRow <= 0) {
        ports_.cursor.setPos(kPinX, kPinY);
        selectorActive = 0;
        return;
    }

    int marked = -1;
    for (int c = selectedRow; c <= selectedRow + 4; ++c)
        if (screen_.text[c] == kStateMarker) marked = c;
    const int k = marked >= 0 ? marked - selectedRow : -1;

    if (p.x > kPinX) {
        if (k == kStates - 1) {
            ports_.cursor.setPos(kPinX, kPinY);
        } else if (marked >= 0) {
            setText(marked, "");
            setText(marked + 1, kStateMarker);
            setTextColor(marked + 1, kOrange);
            setLabel1Color(k, kBlack);
            setLabel1Color(k + 1, kOrange);
            lastTouchTime = roundHalfEven(ports_.clock.secondsSinceMidnight());
        }
    } else {
        if (k == 0) {
            ports_.cursor.setPos(kPinX, kPinY);
        } else if (marked >= 0) {
            setText(marked, "");
            setText(marked - 1, kStateMarker);
            setTextColor(marked - 1, kOrange);
            setLabel1Color(k, kBlack);
            setLabel1Color(k - 1, kOrange);
            lastTouchTime = roundHalfEven(ports_.clock.secondsSinceMidnight());
            if (k == 1) {
                snapshotHoldTime = roundHalfEven(ports_.clock.secondsSinceMidnight());
                snapshotHold = 1;
            }
        }
    }

    ports_.cursor.setPos(kPinX, kPinY);
    rewriteRoster(Rewrite::Swing);
    selectorActive = 0;
}

// ---- clock and highlight expiry --------------------------------------------

void Board::clock1_Timer() {
    setLabel3(ports_.clock.timeText());
    setLabel4(ports_.clock.dateText());
    // A registration made meanwhile shows up without a restart.
    syncRosterFromDisk();
}

void Board::Read_Timer() {
    // Nothing selected, nothing orange: whatever the clock says, this tick
    // would change nothing, so it need not read the clock either.
    if (selectedRow == 0 && !highlighted_) return;
    // Measured across midnight, so a selection made at 23:59:59 still ends.
    if (secondsSince(lastTouchTime) <= 1.5) return;
    selectedRow = 0;
    // Idle ticks: everything is black already, setting it again shows nothing.
    if (!highlighted_) return;
    highlighted_ = false;
    for (int k = 0; k < kRows; ++k) setLabel2Color(k, kBlack);
    for (int r = 10; r <= 100; r += 10) {
        for (int c = 0; c < kStates; ++c) {
            setTextColor(r + c, kBlack);
            setLabel1Color(c, kBlack);
        }
    }
}

// ---- keyboard --------------------------------------------------------------

void Board::Text_KeyPress(std::int16_t& keyAscii) {
    if (keyAscii == 122) {  // "z" only
        ports_.cursor.show(true);
        ports_.window.restoreNormal();
        ports_.window.exitNow();
    }
    if (keyAscii == 48) {  // "0"
        if (secondsSince(lastSnapshotKeyTime) > 3) {
            lastSnapshotKeyTime = roundHalfEven(ports_.clock.secondsSinceMidnight());
            CaptureSnapshot();
        }
    }
}

// ---- nightly reset ---------------------------------------------------------

void Board::moveMarkersHome() {
    for (int b = 10; b <= 100; b += 10) {
        for (int c = 0; c < kStates; ++c) {
            if (screen_.text[b + c] == kStateMarker && c < kStates - 1) {
                setText(b + c, "");
                setText(b + kStates - 1, kStateMarker);
            }
        }
    }
}

void Board::NightlyReset() {
    moveMarkersHome();
    rewriteRoster(Rewrite::Nightly);
}

}  // namespace board
