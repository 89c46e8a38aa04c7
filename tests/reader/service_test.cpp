// The reader libraries when pcscd is not there, goes away or comes back.
// The tests run a pcscd of their own (own socket, own vpcd ports, its own
// /run/pcscd in a private mount namespace), so the shared one is never
// stopped and nothing of theirs outlives them.
#include <gtest/gtest.h>
#include <winscard.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

#include "reader_test_support.h"
#include "vpcd_card.h"

namespace {

using namespace readertest;
namespace fs = std::filesystem;

const std::string kIdm = "5227C5D8D1E0F1C8";

class PrivatePcscd {
public:
    // The client library takes the socket name once per process: one
    // folder and one port pair serve every test of this program.
    static void prepare() {
        if (!dir().empty()) return;
        char pattern[] = "/tmp/reader-pcscd-XXXXXX";
        dir() = ::mkdtemp(pattern);
        fs::create_directories(dir() + "/run");
        fs::create_directories(dir() + "/conf");
        // Ports away from the shared pcscd's 35963/35964 and below the
        // ephemeral range (32768 and up), so no client socket of another
        // test can be sitting on them when the driver binds.
        port() = static_cast<std::uint16_t>(26100 + 2 * (::getpid() % 400));
        std::ofstream(dir() + "/conf/vpcd") << "FRIENDLYNAME \"Virtual PCD\"\n"
                                            << "DEVICENAME /dev/null:0x" << std::hex << port() << "\n"
                                            << "LIBPATH /usr/lib/pcsc/drivers/serial/libifdvpcd.so\n"
                                            << "CHANNELID 0x" << std::hex << port() << "\n";
        ::setenv("PCSCLITE_CSOCK_NAME", socket().c_str(), 1);
        fs::create_directories("/run/pcscd");
    }
    static void cleanUp() {
        if (!dir().empty()) fs::remove_all(dir());
    }
    static std::string& dir() {
        static std::string d;
        return d;
    }
    static std::uint16_t& port() {
        static std::uint16_t p = 0;
        return p;
    }
    static std::string socket() { return dir() + "/run/pcscd.comm"; }
    static std::string log() { return dir() + "/pcscd.log"; }

    ~PrivatePcscd() { stop(); }

    ::testing::AssertionResult start() {
        const std::string script = "mount --bind '" + dir() + "/run' /run/pcscd && exec pcscd --foreground --error -c '" +
                                   dir() + "/conf'";
        daemon_ = std::make_unique<Child>(
            std::vector<std::string>{"unshare", "--mount", "--propagation", "private", "sh", "-c", script}, false,
            log());
        for (int i = 0; i < 100 && !fs::exists(socket()); ++i) std::this_thread::sleep_for(50ms);
        if (fs::exists(socket())) return ::testing::AssertionSuccess();
        std::ifstream in(log());
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return ::testing::AssertionFailure() << "private pcscd did not come up (needs root for unshare): " << text;
    }

    void stop() {
        if (daemon_) daemon_->terminate();
        daemon_.reset();
        fs::remove(socket());
    }

private:
    std::unique_ptr<Child> daemon_;
};

// Waits through a client of its own until pcscd has powered a card on the
// first vpcd reader, so a single read after it must see the card.
bool waitCardPresent(std::chrono::milliseconds limit) {
    SCARDCONTEXT context = 0;
    if (SCardEstablishContext(SCARD_SCOPE_USER, nullptr, nullptr, &context) != SCARD_S_SUCCESS) return false;
    SCARD_READERSTATE state{};
    state.szReader = "Virtual PCD 00 00";
    state.dwCurrentState = SCARD_STATE_UNAWARE;
    bool present = false;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!present && std::chrono::steady_clock::now() < deadline) {
        LONG rv = SCardGetStatusChange(context, 100, &state, 1);
        if (rv == SCARD_S_SUCCESS) {
            present = (state.dwEventState & SCARD_STATE_PRESENT) != 0;
            state.dwCurrentState = state.dwEventState & ~SCARD_STATE_CHANGED;
        } else if (rv != SCARD_E_TIMEOUT) {
            std::this_thread::sleep_for(50ms);
        }
    }
    SCardReleaseContext(context);
    return present;
}

class ServiceGone : public ::testing::TestWithParam<Entry> {
protected:
    static void SetUpTestSuite() { PrivatePcscd::prepare(); }
    static void TearDownTestSuite() { PrivatePcscd::cleanUp(); }
    void SetUp() override { Readers::bindErrors().clear(); }

    void expectNoCardWhileDown() {
        for (int i = 0; i < 3; ++i) {
            if (GetParam() == Entry::BoardOpened && i == 1) {
                // The minute tick closes and reopens with pcscd gone.
                readers.cardrw().FelicaRWClose();
                readers.cardrw().FelicaRWOpen();
            }
            EXPECT_TRUE(isNoCard(readers.read()));
        }
    }

    // What the card and the daemon saw, for a read that never came.
    std::string seen() const {
        const auto s = card.status();
        std::ifstream in(PrivatePcscd::log());
        std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return "card laid=" + std::to_string(s.laid) + " connected=" + std::to_string(s.connected) +
               " seen=" + std::to_string(s.seen) + " powered=" + std::to_string(s.powered) +
               " apdus=" + std::to_string(s.apdus) + "; pcscd said: " + log;
    }

    PrivatePcscd pcscd;
    Readers readers{GetParam()};
    vpcd::VirtualCard card{PrivatePcscd::port()};
};

TEST_P(ServiceGone, ReadsAsNoCardUntilPcscdComesAndAfterItLeaves) {
    // A program started before pcscd (opened into nothing).
    expectNoCardWhileDown();

    ASSERT_TRUE(pcscd.start());
    card.lay(*vpcd::parseIdm(kIdm));
    EXPECT_TRUE(isIdm(awaitRead(readers, kIdm), kIdm)) << seen();

    pcscd.stop();
    expectNoCardWhileDown();

    // The card reconnects by itself; the same bound library reads it again.
    ASSERT_TRUE(pcscd.start());
    EXPECT_TRUE(isIdm(awaitRead(readers, kIdm), kIdm)) << seen();
    EXPECT_TRUE(Readers::bindErrors().empty());
}

TEST_P(ServiceGone, ContextFromBeforeARestartIsReplacedWithinTheRead) {
    ASSERT_TRUE(pcscd.start());
    card.lay(*vpcd::parseIdm(kIdm));
    ASSERT_TRUE(isIdm(awaitRead(readers, kIdm), kIdm)) << seen();

    // Restarted between two reads: the library still holds the old context.
    pcscd.stop();
    ASSERT_TRUE(pcscd.start());
    ASSERT_TRUE(waitCardPresent(5s)) << "the card did not come back to the new pcscd";
    EXPECT_TRUE(isIdm(readers.read(), kIdm));
}

INSTANTIATE_TEST_SUITE_P(Reader, ServiceGone, ::testing::ValuesIn(kEntries),
                         [](const auto& info) { return entryName(info.param); });

}  // namespace
