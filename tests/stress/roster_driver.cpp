// Runs one side of the roster's two programs as a process of its own, on
// fake ports but the real roster file, for the stress and crash tests:
//
//   roster_driver board  DIR SEED OPS LOG   swings and nightly resets
//   roster_driver enroll DIR SEED OPS LOG   entries and deletions
//   roster_driver rewrite DIR               swings one member back and forth
//                                           forever, one byte on stdout per
//                                           finished rewrite (killed by the test)
//   roster_driver hold-lock DIR             takes the roster lock, says
//                                           "locked" and sleeps (killed by the test)
//
// The logs say what each side did, so the test can tell what the file must
// hold at the end. Exit status 0 only when no operation reported a problem.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "enroll/core/register.h"
#include "enroll_fakes.h"
#include "fakes.h"
#include "stress_roster.h"

namespace {


int usage() {
    std::fprintf(stderr,
                 "usage: roster_driver board|enroll DIR SEED OPS LOG\n"
                 "       roster_driver rewrite|hold-lock DIR\n");
    return 2;
}

// The board's ports, all fakes except the files.
struct BoardRig : fakes::FakePorts {
    board::Board top;

    explicit BoardRig(const std::filesystem::path& dir) : top(ports(dir)) {}

    int markerColumn(int row) const {
        for (int c = 0; c < board::kStates; ++c)
            if (top.screen().text[board::cellIndex(row, c)] == board::kStateMarker) return c;
        return -1;
    }
};

// Board side: the card laid is one of the members in the file right now; a
// swing comes more than 2 s after the last touch, so the card is read.
int runBoard(const std::filesystem::path& dir, unsigned seed, int ops, const std::string& logPath) {
    std::mt19937 rng(seed);
    std::ofstream out(logPath, std::ios::binary);
    BoardRig rig(dir);
    rig.clock.set(2026, 12, 8, 2, 8 * 3600.0);
    rig.top.Form_Load();
    const roster::RosterFile file(dir / "state_data.txt");

    for (int i = 0; i < ops; ++i) {
        if (rng() % 20 == 0) {
            // The minute tick at 23:59, then on to the next morning.
            rig.clock.setSeconds(23 * 3600.0 + 59 * 60.0 + 5);
            rig.top.tmTenki_Timer();
            out << "N";
            const int rows = std::min<int>(board::kRows, rig.top.rosterFieldCount / 10);
            for (int r = 0; r < rows; ++r) out << ' ' << rig.top.memberIDm[r];
            out << '\n';
            rig.clock.advance(9 * 3600.0);
            continue;
        }
        rig.clock.advance(3.0);
        rig.top.Read_Timer();  // the last selection has ended
        auto bytes = file.read();
        std::vector<std::string> idms;
        for (const auto& line : roster::parseLines(bytes.value_or(""))) {
            auto fields = roster::splitLine(line);
            if (fields.size() == roster::kFieldsPerRecord) idms.push_back(fields[roster::kIdm]);
        }
        rig.reader.card = idms.empty() ? std::string() : idms[rng() % idms.size()];
        rig.cursor.at = {rng() % 2 ? 600 : 300, board::kPinY};
        rig.top.Form_MouseMove();
        if (rig.top.selectedRow > 0) {
            const int row = rig.top.selectedRow / 10 - 1;
            out << "S " << rig.top.memberIDm[row] << ' ' << rig.markerColumn(row) << '\n';
        }
    }
    out.flush();
    for (const auto& m : rig.log.messages) std::fprintf(stderr, "board: %s\n", m.c_str());
    return rig.log.messages.empty() && out ? 0 : 1;
}

// Enrol side: keeps between 2 and 10 members; every name and card is new.
int runEnroll(const std::filesystem::path& dir, unsigned seed, int ops, const std::string& logPath) {
    std::mt19937 rng(seed);
    std::ofstream out(logPath, std::ios::binary);
    fakes::YesMessages boxes;
    fakes::CardOnReader card;
    const std::filesystem::path workDir = dir / "cardenroll";
    std::filesystem::create_directories(workDir);
    enroll::Register reg(enroll::RegisterPorts{roster::RosterFile(enroll::rosterPathFor(workDir)), card, boxes});
    reg.Form_Load();

    int failures = 0;
    for (int i = 0; i < ops; ++i) {
        std::vector<int> records;  // list items that are members
        for (std::size_t k = 0; k < reg.rosterLines.size(); ++k)
            if (roster::splitLine(reg.rosterLines[k]).size() == roster::kFieldsPerRecord)
                records.push_back(static_cast<int>(k));
        const std::size_t before = boxes.messages.size();
        const bool add = records.size() < 2 || (records.size() < roster::kBoardRows && rng() % 2);
        if (add) {
            const std::string idm = stress::enrolledIdm(seed, i);
            const std::string name = stress::enrolledName(i);
            card.idm = idm;
            reg.road_Click();
            reg.username = name;
            reg.save_Click();
            if (boxes.messages.size() == before) out << "A " << idm << ' ' << name << '\n';
        } else {
            reg.List1Index = records[rng() % records.size()];
            const std::string idm = roster::splitLine(reg.rosterLines[reg.List1Index])[roster::kIdm];
            reg.delete_Click();
            if (boxes.messages.size() == before) out << "D " << idm << '\n';
        }
        if (boxes.messages.size() != before) {
            ++failures;
            std::fprintf(stderr, "enroll: %s\n", boxes.messages.back().c_str());
        }
    }
    out.flush();
    return failures == 0 && out ? 0 : 1;
}

// Swings the first member between 在室 and 授業 on a clock that stands
// still, so the file only ever holds one of two known contents.
int runRewrite(const std::filesystem::path& dir) {
    BoardRig rig(dir);
    rig.clock.set(2026, 12, 8, 2, 9 * 3600.0);
    rig.top.Form_Load();
    rig.clock.advance(3.0);  // the first swing reads the card, the later ones reuse it
    rig.reader.card = rig.top.memberIDm[0];
    for (;;) {
        rig.cursor.at = {rig.markerColumn(0) == 0 ? 600 : 300, board::kPinY};
        const std::size_t problems = rig.log.messages.size();
        rig.top.Form_MouseMove();
        if (rig.log.messages.size() != problems) {
            std::fprintf(stderr, "rewrite: %s\n", rig.log.messages.back().c_str());
            return 1;
        }
        const char done = '.';
        if (::write(STDOUT_FILENO, &done, 1) != 1) return 1;
    }
}

int holdLock(const std::filesystem::path& dir) {
    const roster::RosterFile file(dir / "state_data.txt");
    auto lock = file.lock();
    if (!lock.held()) return 1;
    std::printf("locked\n");
    std::fflush(stdout);
    for (;;) ::pause();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    const std::string mode = argv[1];
    const std::filesystem::path dir = argv[2];
    if (mode == "rewrite") return runRewrite(dir);
    if (mode == "hold-lock") return holdLock(dir);
    if (argc != 6) return usage();
    const unsigned seed = static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10));
    const int ops = std::atoi(argv[4]);
    if (mode == "board") return runBoard(dir, seed, ops, argv[5]);
    if (mode == "enroll") return runEnroll(dir, seed, ops, argv[5]);
    return usage();
}
