// vcard: a virtual FeliCa card on the vpcd reader of pcscd, driven line by
// line from stdin so that tests and scripts can lay and remove cards.
//
//   vcard [--port N] [--host ADDR] [--lay IDM] [--stay] [--wait MS] [--trace]
//
//   --port N     vpcd port: 35963 is "Virtual PCD 00 00" (default),
//                35964 is "Virtual PCD 00 01".
//   --host ADDR  IPv4 address of pcscd's vpcd driver (default 127.0.0.1).
//   --lay IDM    lay this card at start, answered like the command below.
//   --stay       at end of stdin keep the card laid until SIGTERM/SIGINT
//                (default: end of stdin acts like "quit").
//   --wait MS    how long "lay" waits for the reader (default 5000).
//   --trace      log every request of the driver on stderr.
//
// Commands, one per line; each gets exactly one answer line on stdout,
// flushed at once: "ok" when the command is in effect, "error <reason>"
// when not.
//
//   lay <IDM>           IDM: 16 hex digits. Lays the card (a card already
//                       laid leaves first) and answers "ok" once the reader
//                       has powered it, so a read right after it sees the
//                       card. If the reader has not taken it within --wait
//                       (pcscd not running), answers "error ..." but the
//                       card stays laid and keeps reconnecting, so it shows
//                       up when pcscd comes (back).
//   remove              takes the card away: "ok" once its connection is
//                       closed. pcscd notices at its next poll (< 0.5 s).
//   leave-on-next-apdu  "ok" at once; the card then drops its connection
//                       instead of answering the next APDU, as a card pulled
//                       away during a read, and counts as removed.
//   status              "laid <IDM> seen|unseen <apdus>" or "removed".
//   quit                "ok", then the card leaves and vcard exits 0.
//
// Exit status: 0 after quit / end of stdin / SIGTERM, 2 for bad arguments.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <unistd.h>

#include "vpcd_card.h"

namespace {

// The OS closes the card's connection, which is all a removal is.
extern "C" void leaveNow(int) { ::_exit(0); }

int usage() {
    std::fprintf(stderr, "usage: vcard [--port N] [--host ADDR] [--lay IDM] [--stay] [--wait MS] [--trace]\n");
    return 2;
}

void answer(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

void lay(vpcd::VirtualCard& card, const std::string& hex, int waitMs) {
    auto idm = vpcd::parseIdm(hex);
    if (!idm) return answer("error IDm must be 16 hex digits: " + hex);
    card.lay(*idm);
    if (card.waitSeen(std::chrono::milliseconds(waitMs))) return answer("ok");
    answer("error the reader has not taken the card within " + std::to_string(waitMs) + " ms (still trying)");
}

std::string statusLine(const vpcd::VirtualCard& card) {
    auto s = card.status();
    if (!s.laid) return "removed";
    return "laid " + vpcd::formatIdm(s.idm) + (s.seen ? " seen " : " unseen ") + std::to_string(s.apdus);
}

}  // namespace

int main(int argc, char** argv) {
    long port = vpcd::kFirstReaderPort;
    std::string host = "127.0.0.1";
    std::string layAtStart;
    bool stay = false, trace = false;
    int waitMs = 5000;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (arg == "--port") {
            const char* v = value();
            if (!v) return usage();
            port = std::strtol(v, nullptr, 10);
            if (port <= 0 || port > 65535) return usage();
        } else if (arg == "--host") {
            const char* v = value();
            if (!v) return usage();
            host = v;
        } else if (arg == "--lay") {
            const char* v = value();
            if (!v) return usage();
            layAtStart = v;
        } else if (arg == "--wait") {
            const char* v = value();
            if (!v) return usage();
            waitMs = std::atoi(v);
        } else if (arg == "--stay") {
            stay = true;
        } else if (arg == "--trace") {
            trace = true;
        } else {
            return usage();
        }
    }

    std::signal(SIGTERM, leaveNow);
    std::signal(SIGINT, leaveNow);
    vpcd::VirtualCard card(static_cast<std::uint16_t>(port), host);
    card.setTrace(trace);
    if (!layAtStart.empty()) lay(card, layAtStart, waitMs);

    std::string line;
    while (std::getline(std::cin, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::string command = line.substr(0, line.find(' '));
        std::string argument = line.size() > command.size() ? line.substr(command.size() + 1) : "";
        if (command == "lay") {
            lay(card, argument, waitMs);
        } else if (command == "remove") {
            card.remove();
            answer("ok");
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
