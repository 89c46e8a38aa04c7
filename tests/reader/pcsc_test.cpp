// The reader libraries through the running pcscd, its vpcd readers and
// virtual cards: what both programs see when cards come and go.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "reader_test_support.h"
#include "vpcd_card.h"

namespace {

using namespace readertest;

const std::string kIdmA = "0123456789ABCDEF";
const std::string kIdmB = "3326B5F6B8B7E1D6";

vpcd::Idm idm(const std::string& hex) { return *vpcd::parseIdm(hex); }

void expectPcscd() {
    const char* socket = std::getenv("PCSCLITE_CSOCK_NAME");
    ASSERT_TRUE(std::filesystem::exists(socket ? socket : "/run/pcscd/pcscd.comm"))
        << "pcscd is not running: source scripts/services.sh; start_pcscd";
}

class PcscReader : public ::testing::TestWithParam<Entry> {
protected:
    void SetUp() override {
        expectPcscd();
        Readers::bindErrors().clear();
        // A card of an earlier test may still be on pcscd's books for a poll.
        ASSERT_TRUE(isNoCard(awaitRead(readers, ""))) << "a card is on a vpcd reader already (another vcard?)";
    }
    void TearDown() override { EXPECT_TRUE(Readers::bindErrors().empty()) << Readers::bindErrors().front(); }

    // Lays a card and waits until the libraries read it.
    void layAndRead(vpcd::VirtualCard& card, const std::string& hex) {
        card.lay(idm(hex));
        ASSERT_TRUE(card.waitSeen(5s)) << "vpcd did not take the card";
        ASSERT_TRUE(isIdm(awaitRead(readers, hex), hex));
    }

    Readers readers{GetParam()};
    vpcd::VirtualCard first{vpcd::kFirstReaderPort};
    vpcd::VirtualCard second{vpcd::kSecondReaderPort};
};

TEST_P(PcscReader, LaidCardGivesItsIdmInUpperCase) {
    first.lay(idm("0123456789abcdef"));
    ASSERT_TRUE(first.waitSeen(5s));
    EXPECT_TRUE(isIdm(awaitRead(readers, kIdmA), kIdmA));
    for (int i = 0; i < 2; ++i) EXPECT_TRUE(isIdm(readers.read(), kIdmA));
    // A card that lay idle (as between two swings): pcscd has switched it
    // off, and the read has to power it up again.
    ASSERT_TRUE(first.waitPoweredOff(5s));
    EXPECT_TRUE(isIdm(readers.read(), kIdmA));
}

TEST_P(PcscReader, RemovedCardReadsAsNoCard) {
    layAndRead(first, kIdmA);
    first.remove();
    // At once, before pcscd has noticed, and after it has.
    const auto until = std::chrono::steady_clock::now() + 1s;
    do {
        EXPECT_TRUE(isNoCard(readers.read()));
        std::this_thread::sleep_for(50ms);
    } while (std::chrono::steady_clock::now() < until);
}

TEST_P(PcscReader, SwappedCardGivesTheNewIdmNeverTheOld) {
    layAndRead(first, kIdmA);
    first.lay(idm(kIdmB));  // the first card leaves, the second comes at once
    EXPECT_TRUE(isIdm(awaitRead(readers, kIdmB), kIdmB));
    first.remove();
    layAndRead(first, kIdmA);
}

TEST_P(PcscReader, CardLeavingDuringTheReadIsNoCardAndTheNextReadWorks) {
    layAndRead(first, kIdmA);
    first.leaveOnNextApdu();
    EXPECT_TRUE(isNoCard(readers.read()));
    EXPECT_FALSE(first.status().laid) << "the card did not get the read's APDU";
    EXPECT_TRUE(isNoCard(readers.read()));
    layAndRead(first, kIdmB);
}

TEST_P(PcscReader, FirstReaderHoldingACardIsRead) {
    layAndRead(second, kIdmB);
    first.lay(idm(kIdmA));
    ASSERT_TRUE(first.waitSeen(5s));
    // Until pcscd has the first card, the second one is the first holding one.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    Read r;
    do {
        r = readers.read();
        if (!isIdm(r, kIdmA)) {
            EXPECT_TRUE(isIdm(r, kIdmB));
        }
    } while (!isIdm(r, kIdmA) && std::chrono::steady_clock::now() < deadline);
    EXPECT_TRUE(isIdm(r, kIdmA));
    first.remove();
    // The removed card can no longer answer, so never kIdmA from here on.
    const auto until = std::chrono::steady_clock::now() + 5s;
    do {
        r = readers.read();
        if (!isNoCard(r)) {
            EXPECT_TRUE(isIdm(r, kIdmB));
        }
    } while (!isIdm(r, kIdmB) && std::chrono::steady_clock::now() < until);
    EXPECT_TRUE(isIdm(r, kIdmB));
}

INSTANTIATE_TEST_SUITE_P(Reader, PcscReader, ::testing::ValuesIn(kEntries),
                         [](const auto& info) { return entryName(info.param); });

// vcard is what the shell-scripted end-to-end tests lay cards with: its
// answers are their only synchronisation, so a single read after each
// answer must already see what it said.
TEST(VcardTool, CommandsTakeEffectBeforeTheirAnswer) {
    expectPcscd();
    Readers readers(Entry::Enroll);
    ASSERT_TRUE(isNoCard(awaitRead(readers, "")));
    Child vcard({VCARD_PATH, "--port", std::to_string(vpcd::kFirstReaderPort)}, true);
    ASSERT_TRUE(vcard.started());

    EXPECT_EQ(vcard.command("lay 3326b5f6b8b7e1d6"), "ok");
    EXPECT_TRUE(isIdm(readers.read(), kIdmB));
    EXPECT_EQ(vcard.command("status").substr(0, 27), "laid 3326B5F6B8B7E1D6 seen ");

    EXPECT_EQ(vcard.command("lay " + kIdmA), "ok");  // a swap
    EXPECT_TRUE(isIdm(readers.read(), kIdmA));

    EXPECT_EQ(vcard.command("leave-on-next-apdu"), "ok");
    EXPECT_TRUE(isNoCard(readers.read()));
    EXPECT_EQ(vcard.command("status"), "removed");
    EXPECT_EQ(vcard.command("lay " + kIdmB), "ok");  // at once after the card left
    EXPECT_TRUE(isIdm(readers.read(), kIdmB));

    EXPECT_EQ(vcard.command("lay 12345").substr(0, 6), "error ");
    EXPECT_EQ(vcard.command("wave").substr(0, 6), "error ");
    EXPECT_EQ(vcard.command("remove"), "ok");
    EXPECT_TRUE(isNoCard(readers.read()));
    EXPECT_EQ(vcard.command("quit"), "ok");
    EXPECT_EQ(vcard.wait(), 0);
}

TEST(VcardTool, EndOfInputTakesTheCardAway) {
    expectPcscd();
    Readers readers(Entry::BoardOpened);
    ASSERT_TRUE(isNoCard(awaitRead(readers, "")));
    Child vcard({VCARD_PATH, "--lay", kIdmA}, true);
    EXPECT_EQ(vcard.readLine(), "ok");
    EXPECT_TRUE(isIdm(readers.read(), kIdmA));
    vcard.closeInput();
    EXPECT_EQ(vcard.wait(), 0);
    EXPECT_TRUE(isNoCard(readers.read()));
}

}  // namespace
