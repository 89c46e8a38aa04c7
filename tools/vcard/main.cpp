// vcard: a virtual FeliCa card on the vpcd reader of pcscd, driven line by
// line from stdin so that tests and scripts can lay and remove cards.
//
//   vcard [--port N] [--reader NAME] [--host ADDR] [--lay IDM] [--stay]
//         [--wait MS] [--trace]
//
//   --port N       vpcd port: 35963 is "Virtual PCD 00 00" (default),
//                  35964 is "Virtual PCD 00 01".
//   --reader NAME  the PC/SC name of that reader, asked to confirm laying
//                  and removal; defaults to the names above for those two
//                  ports, "" (no confirmation) for any other port.
//   --host ADDR    IPv4 address of pcscd's vpcd driver (default 127.0.0.1).
//   --lay IDM      lay this card at start, answered like the command below.
//   --stay         at end of stdin keep the card laid until SIGTERM/SIGINT
//                  (default: end of stdin acts like "quit").
//   --wait MS      how long a command waits for pcscd (default 5000).
//   --trace        log every request of the driver on stderr.
//
// Commands, one per line; each gets exactly one answer line on stdout,
// flushed at once: "ok" when the command is in effect, "error <reason>"
// when not. Laying and removal are confirmed through pcscd itself, so a
// read after "ok" sees exactly what the command said.
//
//   lay <IDM>           IDM: 16 hex digits, either case (read back in upper
//                       case). A card already laid leaves first and pcscd
//                       is waited for to see the reader empty; then the new
//                       card is laid and "ok" comes once pcscd reports it
//                       on the reader. Otherwise "error ..."; the card then
//                       stays laid and keeps reconnecting, so it shows up
//                       when pcscd comes (back).
//   remove              takes the card away: "ok" once pcscd reports the
//                       reader empty (within about 0.5 s).
//   leave-on-next-apdu  "ok" at once; the card then drops its connection
//                       instead of answering the next APDU, as a card pulled
//                       away during a read, and counts as removed.
//   status              "laid <IDM> seen|unseen <apdus>" or "removed".
//   quit                "ok", then the card leaves and vcard exits 0.
//
// A read right after a removal (before its "ok") already gives "no card":
// the card is gone and cannot answer.
//
// Exit status: 0 after quit / end of stdin / SIGTERM, 2 for bad arguments.
#include <winscard.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <unistd.h>

#include "vpcd_card.h"

namespace {

using Clock = std::chrono::steady_clock;

// The OS closes the card's connection, which is all a removal is.
extern "C" void leaveNow(int) { ::_exit(0); }

int usage() {
    std::fprintf(stderr,
                 "usage: vcard [--port N] [--reader NAME] [--host ADDR] [--lay IDM] [--stay] [--wait MS] "
                 "[--trace]\n");
    return 2;
}

void answer(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

// pcscd's own view of the reader.
class ReaderWatch {
public:
    explicit ReaderWatch(std::string reader) : reader_(std::move(reader)) {}

    // True once pcscd reports the reader holding a card (`present`) or
    // empty. Without a reader name nothing is confirmed; without pcscd
    // the reader counts as empty.
    bool waitFor(bool present, Clock::time_point deadline) const {
        if (reader_.empty()) return true;
        SCARDCONTEXT context = 0;
        if (SCardEstablishContext(SCARD_SCOPE_USER, nullptr, nullptr, &context) != SCARD_S_SUCCESS) return !present;
        SCARD_READERSTATE state{};
        state.szReader = reader_.c_str();
        state.dwCurrentState = SCARD_STATE_UNAWARE;
        bool reached = false;
        for (;;) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            LONG rv = SCardGetStatusChange(context, static_cast<DWORD>(left > 0 ? left : 0), &state, 1);
            if (rv == SCARD_E_UNKNOWN_READER) {
                reached = !present;  // nothing reads a card on a reader pcscd lacks
                break;
            }
            if (rv == SCARD_S_SUCCESS) {
                reached = ((state.dwEventState & SCARD_STATE_PRESENT) != 0) == present;
                state.dwCurrentState = state.dwEventState & ~SCARD_STATE_CHANGED;
            }
            if (reached || rv != SCARD_S_SUCCESS || left <= 0) break;
        }
        SCardReleaseContext(context);
        return reached;
    }

private:
    std::string reader_;
};

struct Tool {
    vpcd::VirtualCard& card;
    const ReaderWatch& watch;
    int waitMs;

    Clock::time_point deadline() const { return Clock::now() + std::chrono::milliseconds(waitMs); }

    void lay(const std::string& hex) {
        auto idm = vpcd::parseIdm(hex);
        if (!idm) return answer("error IDm must be 16 hex digits: " + hex);
        card.remove();
        // Also after a card that left during a read: the new card must not
        // pass for the old one that pcscd still has on its books.
        const bool empty = watch.waitFor(false, deadline());
        card.lay(*idm);
        if (!empty) return answer("error the reader still holds another card (another card program?)");
        const auto until = deadline();
        if (card.waitSeen(std::chrono::milliseconds(waitMs)) && watch.waitFor(true, until)) return answer("ok");
        answer("error the reader has not taken the card within " + std::to_string(waitMs) +
               " ms; still trying (is pcscd running?)");
    }

    void remove() {
        card.remove();
        if (watch.waitFor(false, deadline())) return answer("ok");
        answer("error the reader still holds a card (another card program?)");
    }
};

std::string statusLine(const vpcd::VirtualCard& card) {
    auto s = card.status();
    if (!s.laid) return "removed";
    return "laid " + vpcd::formatIdm(s.idm) + (s.seen ? " seen " : " unseen ") + std::to_string(s.apdus);
}

std::string defaultReader(long port) {
    if (port == vpcd::kFirstReaderPort) return "Virtual PCD 00 00";
    if (port == vpcd::kSecondReaderPort) return "Virtual PCD 00 01";
    return "";
}

}  // namespace

int main(int argc, char** argv) {
    long port = vpcd::kFirstReaderPort;
    std::string host = "127.0.0.1";
    std::string layAtStart;
    std::string reader;
    bool readerGiven = false, stay = false, trace = false;
    int waitMs = 5000;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        const char* value = nullptr;
        if (arg == "--port" || arg == "--host" || arg == "--lay" || arg == "--wait" || arg == "--reader") {
            if (i + 1 >= argc) return usage();
            value = argv[++i];
        }
        if (arg == "--port") {
            port = std::strtol(value, nullptr, 10);
            if (port <= 0 || port > 65535) return usage();
        } else if (arg == "--host") {
            host = value;
        } else if (arg == "--lay") {
            layAtStart = value;
        } else if (arg == "--wait") {
            waitMs = std::atoi(value);
        } else if (arg == "--reader") {
            reader = value;
            readerGiven = true;
        } else if (arg == "--stay") {
            stay = true;
        } else if (arg == "--trace") {
            trace = true;
        } else {
            return usage();
        }
    }
    if (!readerGiven) reader = defaultReader(port);

    std::signal(SIGTERM, leaveNow);
    std::signal(SIGINT, leaveNow);
    vpcd::VirtualCard card(static_cast<std::uint16_t>(port), host);
    card.setTrace(trace);
    ReaderWatch watch(reader);
    Tool tool{card, watch, waitMs};
    if (!layAtStart.empty()) tool.lay(layAtStart);

    std::string line;
    while (std::getline(std::cin, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::string command = line.substr(0, line.find(' '));
        std::string argument = line.size() > command.size() ? line.substr(command.size() + 1) : "";
        if (command == "lay") {
            tool.lay(argument);
        } else if (command == "remove") {
            tool.remove();
        } else if (command == "leave-on-next-apdu") {
            card.leaveOnNextApdu();
            answer("ok");
        } else if (command == "status") {
            answer(statusLine(card));
        } else if (command == "quit") {
            answer("ok");
            return 0;
        } else if (command.empty()) {
            continue;
        } else {
            answer("error unknown command: " + command);
        }
    }
    if (stay)
        for (;;) ::pause();
    return 0;
}
