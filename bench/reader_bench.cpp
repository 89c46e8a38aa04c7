// The board's card read, RoviviDOm of cardrwlib bound by name, against a
// raw PC/SC GET DATA (connect, FF CA 00 00 00, disconnect) on the same
// virtual card: the difference is what our library adds (listing the
// readers, the entry lookup, the buffers).
//
// Needs pcscd with the vpcd driver; the virtual card (vcard, beside this
// program) is started here, on the vpcd port in ROOMBOARD_BENCH_VPCD_PORT
// when set (a pcscd of bench/run.sh's own), else on vcard's default.
// Without pcscd every benchmark is skipped with a message.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <winscard.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "platform/platform.h"
#include "reader/reader.h"

extern char** environ;

namespace {

constexpr const char* kIdm = "0123456789ABCDEF";

// vcard with one card laid, driven through its stdin like the tests do.
class VirtualCard {
public:
    VirtualCard() {
        const std::string exe = (plat::executableDir() / "vcard").string();
        if (::access(exe.c_str(), X_OK) != 0) {
            problem_ = "no vcard beside the benchmark (" + exe + ")";
            return;
        }
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
            problem_ = "pipe failed";
            return;
        }
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, in[0], 0);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        std::vector<std::string> args{exe};
        if (const char* port = std::getenv("ROOMBOARD_BENCH_VPCD_PORT"); port && *port)
            args.insert(args.end(), {"--port", port, "--reader", "Virtual PCD 00 00"});
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const int rc = posix_spawn(&pid_, exe.c_str(), &fa, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        ::close(in[0]);
        ::close(out[1]);
        toCard_ = in[1];
        fromCard_ = ::fdopen(out[0], "r");
        if (rc != 0) {
            pid_ = -1;
            problem_ = std::string("cannot start vcard: ") + std::strerror(rc);
            return;
        }
        const std::string reply = command(std::string("lay ") + kIdm);
        if (reply != "ok") problem_ = "vcard could not lay the card: " + reply;
    }
    ~VirtualCard() {
        if (pid_ > 0) {
            command("quit");
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        if (fromCard_) std::fclose(fromCard_);
        if (toCard_ >= 0) ::close(toCard_);
    }
    const std::string& problem() const { return problem_; }

private:
    std::string command(const std::string& line) {
        const std::string text = line + "\n";
        if (::write(toCard_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return "no vcard";
        char buf[256];
        if (!fromCard_ || !std::fgets(buf, sizeof buf, fromCard_)) return "no answer";
        std::string reply(buf);
        while (!reply.empty() && (reply.back() == '\n' || reply.back() == '\r')) reply.pop_back();
        return reply;
    }

    pid_t pid_ = -1;
    int toCard_ = -1;
    std::FILE* fromCard_ = nullptr;
    std::string problem_;
};

// pcscd, the card and both ways of reading it, set up once for all benchmarks.
struct Setup {
    SCARDCONTEXT context = 0;
    bool haveContext = false;
    std::unique_ptr<VirtualCard> card;
    std::unique_ptr<reader::CardRW> library;
    std::string readerName;
    std::string problem;

    Setup() {
        if (SCardEstablishContext(SCARD_SCOPE_USER, nullptr, nullptr, &context) != SCARD_S_SUCCESS) {
            problem = "pcscd is not running (scripts/services.sh: start_pcscd); reader benchmarks skipped";
            return;
        }
        haveContext = true;
        card = std::make_unique<VirtualCard>();
        if (!card->problem().empty()) {
            problem = card->problem();
            return;
        }
        library = reader::bindCardRW(plat::executableDir(), [](const std::string& m) {
            std::fprintf(stderr, "reader_bench: %s\n", m.c_str());
        });
        library->FelicaRWOpen();
        // The raw read goes to the reader our library reads from: the first
        // one that answers GET DATA with our card's IDm.
        DWORD length = 0;
        if (SCardListReaders(context, nullptr, nullptr, &length) != SCARD_S_SUCCESS) {
            problem = "no PC/SC readers";
            return;
        }
        std::vector<char> names(length + 1, '\0');
        SCardListReaders(context, nullptr, names.data(), &length);
        for (const char* n = names.data(); *n; n += std::strlen(n) + 1) {
            std::string idm;
            if (rawRead(n, &idm) && idm == kIdm) {
                readerName = n;
                break;
            }
        }
        if (readerName.empty()) problem = "the virtual card does not answer on any reader";
    }
    ~Setup() {
        if (library) library->FelicaRWClose();
        library.reset();
        card.reset();
        if (haveContext) SCardReleaseContext(context);
    }

    bool rawRead(const char* name, std::string* idm) {
        SCARDHANDLE handle = 0;
        DWORD protocol = 0;
        if (SCardConnect(context, name, SCARD_SHARE_SHARED, SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1, &handle,
                         &protocol) != SCARD_S_SUCCESS)
            return false;
        static const BYTE getData[] = {0xFF, 0xCA, 0x00, 0x00, 0x00};
        BYTE response[258];
        DWORD length = sizeof response;
        const LONG rv = SCardTransmit(handle, protocol == SCARD_PROTOCOL_T0 ? SCARD_PCI_T0 : SCARD_PCI_T1, getData,
                                      sizeof getData, nullptr, response, &length);
        SCardDisconnect(handle, SCARD_LEAVE_CARD);
        if (rv != SCARD_S_SUCCESS || length != 10 || response[8] != 0x90) return false;
        if (idm) {
            char hex[17];
            for (int i = 0; i < 8; ++i) std::snprintf(hex + 2 * i, 3, "%02X", response[i]);
            *idm = hex;
        }
        return true;
    }

    bool libraryRead(std::string* idm) {
        std::string b1 = reader::freshBuffer(), b2 = reader::freshBuffer();
        const bool ok = library->RoviviDOm(b1.data(), b2.data()) >= 0;
        if (idm) *idm = reader::idmFromBuffer(b1.data());
        return ok;
    }

    bool ready(benchmark::State& state) {
        if (problem.empty()) return true;
        state.SkipWithError(problem.c_str());
        return false;
    }
};

Setup& setup() {
    static Setup s;
    return s;
}

void BM_ReaderLibrary(benchmark::State& state) {
    Setup& s = setup();
    if (!s.ready(state)) return;
    bench::Samples samples;
    std::string idm;
    bool ok = true;
    for (auto _ : state) samples.time([&] { ok = s.libraryRead(&idm) && ok; });
    if (!ok || idm != kIdm) return state.SkipWithError(("library read gave " + idm).c_str());
    samples.report(state);
}
BENCHMARK(BM_ReaderLibrary)->Unit(benchmark::kMicrosecond);

void BM_ReaderRawPcsc(benchmark::State& state) {
    Setup& s = setup();
    if (!s.ready(state)) return;
    bench::Samples samples;
    bool ok = true;
    for (auto _ : state) samples.time([&] { ok = s.rawRead(s.readerName.c_str(), nullptr) && ok; });
    if (!ok) return state.SkipWithError("raw GET DATA failed");
    samples.report(state);
}
BENCHMARK(BM_ReaderRawPcsc)->Unit(benchmark::kMicrosecond);

// Both reads in turns of blocks, so that both see the same pcscd and the
// same load: added_p50_us is the library's median minus the raw one. Blocks
// rather than strict alternation: a read right after the other kind's
// disconnect is slower or faster for reasons of pcscd's own.
void BM_ReaderAdded(benchmark::State& state) {
    Setup& s = setup();
    if (!s.ready(state)) return;
    constexpr int kBlock = 25;
    bench::Samples lib, raw;
    bool ok = true;
    int n = 0;
    for (auto _ : state) {
        if ((n++ / kBlock) % 2 == 0) {
            std::string idm;
            lib.time([&] { ok = s.libraryRead(&idm) && ok; });
            ok = ok && idm == kIdm;
        }
        else
            raw.time([&] { ok = s.rawRead(s.readerName.c_str(), nullptr) && ok; });
    }
    if (!ok) return state.SkipWithError("a read failed");
    lib.report(state, "library_");
    raw.report(state, "raw_");
    state.counters["added_p50_us"] = lib.quantileUs(0.5) - raw.quantileUs(0.5);
}
BENCHMARK(BM_ReaderAdded)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
