// The board's own work per event, on fakes of its ports and on a real
// roster file: a handled swing (card read excluded: the IDm is already
// stored, as for every swing within 2 s of the last touch), the roster
// rewrite alone, the durable replace it ends in, and the status page.
//
// Files go to a fresh folder below TMPDIR (default /tmp): the fsync costs
// are those of that file system, which the context line names.
#include <QApplication>
#include <QMouseEvent>
#include <sys/vfs.h>

#include <cstdio>
#include <memory>

#include "bench_support.h"
#include "board/core/board.h"
#include "board/gui/qt_support.h"
#include "board/gui/top_window.h"
#include "board/publish/publish.h"
#include "fakes.h"

namespace {

constexpr const char* kFirstIdm = "0123456789ABCDE0";
constexpr const char* kStamp = "20261208_090000";

// Ten members in every state, as the board PC stores them.
std::vector<std::string> tenMembers() {
    static const char* names[] = {"青木 一郎", "井上 花子", "上田 健",   "江藤 美咲", "小野 翔太",
                                  "加藤 優",   "木村 彩",   "工藤 大輔", "小林 真由", "佐藤 次郎"};
    std::vector<std::string> lines;
    for (int k = 0; k < board::kRows; ++k) {
        std::string states;
        for (int c = 0; c < board::kStates; ++c) states += c == k % board::kStates ? "1," : "0,";
        char idm[17];
        std::snprintf(idm, sizeof idm, "0123456789ABCDE%X", k);
        lines.push_back(std::string(names[k]) + "," + states + ",,2026年12月07日(月)18時0" + std::to_string(k) +
                        "分00秒," + idm);
    }
    return lines;
}

std::string fileSystemOf(const std::filesystem::path& p) {
    struct statfs fs {};
    if (::statfs(p.c_str(), &fs) != 0) return "unknown";
    switch (static_cast<unsigned long>(fs.f_type)) {
        case 0xEF53: return "ext4";
        case 0x01021994: return "tmpfs";
        case 0x794C7630: return "overlayfs";
        case 0x58465342: return "xfs";
        case 0x9123683E: return "btrfs";
        default: {
            char buf[32];
            std::snprintf(buf, sizeof buf, "0x%lx", static_cast<unsigned long>(fs.f_type));
            return buf;
        }
    }
}

// A board loaded from a ten-member roster in its own folder, member 0's
// card already read.
struct BoardOnFakes : fakes::FakePorts {
    fakes::TempDir dir;
    std::unique_ptr<board::Board> top;

    explicit BoardOnFakes(board::Window* view = nullptr) {
        clock.setSeconds(9 * 3600.0);  // whole seconds: every swing stays inside the 2 s re-read guard
        fakes::writeFile(rosterPath(), fakes::rosterBytes(tenMembers()));
        top = std::make_unique<board::Board>(ports(dir.path(), "camera.test", view));
        top->Form_Load();
        top->currentIDm = kFirstIdm;
    }
    std::filesystem::path rosterPath() const { return dir.path() / "state_data.txt"; }

    // Swings alternate right and left, so every one moves member 0's marker.
    void aim(bool right) {
        cursor.at = {right ? board::kPinX + 150 : board::kPinX - 150, board::kPinY};
        journal.entries.clear();
        cursor.moves.clear();
    }

    // Card read excluded, and every swing handled and written.
    bool check(benchmark::State& state) {
        if (reader.reads != 0) {
            state.SkipWithError("the swing read the card");
            return false;
        }
        if (!log.messages.empty()) {
            state.SkipWithError(("the board warned: " + log.messages.front()).c_str());
            return false;
        }
        const std::string line = fakes::readFile(rosterPath()).substr(0, 40);
        if (line.find(',') == std::string::npos) {
            state.SkipWithError("the roster was not written");
            return false;
        }
        return true;
    }
};

void BM_Swing(benchmark::State& state) {
    BoardOnFakes b;
    bench::Samples samples;
    bool right = true;
    for (auto _ : state) {
        b.aim(right);
        right = !right;
        samples.time([&] { b.top->Form_MouseMove(); });
    }
    if (!b.check(state)) return;
    samples.report(state);
}
BENCHMARK(BM_Swing)->Unit(benchmark::kMicrosecond);

// A mouse move inside the dead zone: most events of a burst end here.
void BM_MouseMoveDeadZone(benchmark::State& state) {
    BoardOnFakes b;
    b.cursor.at = {board::kPinX + 40, board::kPinY};
    for (auto _ : state) b.top->Form_MouseMove();
    if (b.reader.reads != 0) state.SkipWithError("a dead-zone move read the card");
}
BENCHMARK(BM_MouseMoveDeadZone);

// The same swing from a Qt mouse event on the real window (offscreen); the
// repaint that follows is timed apart (repaint_p50_us).
void BM_SwingThroughWindow(benchmark::State& state) {
    board::TopWindow window;
    BoardOnFakes b(&window);
    window.attach(b.top.get());
    QApplication::processEvents();
    bench::Samples swing, repaint;
    bool right = true;
    for (auto _ : state) {
        b.aim(right);
        right = !right;
        const QPointF at(b.cursor.at.x, b.cursor.at.y);
        QMouseEvent move(QEvent::MouseMove, at, at, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        swing.time([&] { QApplication::sendEvent(&window, &move); });
        repaint.time([] { QApplication::processEvents(); });
    }
    if (!b.check(state)) return;
    swing.report(state);
    repaint.report(state, "repaint_");
}
BENCHMARK(BM_SwingThroughWindow)->Unit(benchmark::kMicrosecond);

// The rewrite alone: lock, re-read and compare, compose, durable replace.
// The nightly reset with every marker already at home does nothing else.
void BM_RosterRewrite(benchmark::State& state) {
    BoardOnFakes b;
    b.top->NightlyReset();
    bench::Samples samples;
    for (auto _ : state) samples.time([&] { b.top->NightlyReset(); });
    if (!b.check(state)) return;
    samples.report(state);
}
BENCHMARK(BM_RosterRewrite)->Unit(benchmark::kMicrosecond);

// Only the platform's replace: temporary file, fsync, rename, folder fsync.
void BM_DurableReplace(benchmark::State& state) {
    fakes::TempDir dir;
    const std::string bytes = fakes::rosterBytes(tenMembers());
    const auto target = dir.path() / "state_data.txt";
    bench::Samples samples;
    std::string error;
    for (auto _ : state) samples.time([&] { plat::replaceFileDurably(target, bytes, &error); });
    if (!error.empty()) state.SkipWithError(error.c_str());
    samples.report(state);
}
BENCHMARK(BM_DurableReplace)->Unit(benchmark::kMicrosecond);

// The page built from the roster read afresh and written beside the picture.
void BM_StatusPageWrite(benchmark::State& state) {
    BoardOnFakes b;
    bench::Samples samples;
    for (auto _ : state) samples.time([&] { b.top->WriteStatusPage(kStamp); });
    const std::string page = fakes::readFile(b.dir.path() / "WebPictures" / "20261208" / "20261208_090000.html");
    std::size_t rows = 0;
    for (std::size_t at = page.find("<tr><td>"); at != std::string::npos; at = page.find("<tr><td>", at + 1)) ++rows;
    if (rows != 10 || !b.log.messages.empty()) {
        state.SkipWithError("the page does not hold ten members");
        return;
    }
    samples.report(state);
}
BENCHMARK(BM_StatusPageWrite)->Unit(benchmark::kMicrosecond);

void BM_StatusPageBuild(benchmark::State& state) {
    const std::string roster = fakes::rosterBytes(tenMembers());
    plat::LocalTime now;
    now.year = 2026, now.month = 12, now.day = 8, now.weekday = 2, now.hour = 9, now.second = 1;
    for (auto _ : state) benchmark::DoNotOptimize(board::buildStatusPage(roster, kStamp, now));
}
BENCHMARK(BM_StatusPageBuild);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setCursorFlashTime(0);
    board::installFontSubstitutes();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    const auto tmp = std::filesystem::temp_directory_path();
    benchmark::AddCustomContext("bench_folder", tmp.string() + " (" + fileSystemOf(tmp) + ")");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
