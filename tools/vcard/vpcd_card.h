// A contactless FeliCa card for the vpcd virtual reader driver: the card
// side connects to the driver's TCP port and answers its requests. Used by
// the vcard tool, the card panel and the reader tests.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace vpcd {

inline constexpr std::uint16_t kFirstReaderPort = 35963;  // "Virtual PCD 00 00"
inline constexpr std::uint16_t kSecondReaderPort = 35964;  // "Virtual PCD 00 01"

using Idm = std::array<std::uint8_t, 8>;
using Bytes = std::vector<std::uint8_t>;

// 16 hexadecimal digits, either case; nullopt for anything else.
std::optional<Idm> parseIdm(std::string_view hex);
std::string formatIdm(const Idm& idm);

// The ATR of a FeliCa card as PC/SC readers present it.
const Bytes& felicaAtr();

// The card's answer to one command APDU: GET DATA (FF CA 00 00 00) gives the
// IDm, everything else is refused.
Bytes answerApdu(const Idm& idm, const Bytes& apdu);

class VirtualCard {
public:
    explicit VirtualCard(std::uint16_t port = kFirstReaderPort, std::string host = "127.0.0.1");
    ~VirtualCard();
    VirtualCard(const VirtualCard&) = delete;
    VirtualCard& operator=(const VirtualCard&) = delete;

    // Lays the card; a card already laid leaves first. Returns at once: the
    // card keeps (re)connecting to the driver in the background until it is
    // removed, so it also survives a pcscd restart.
    void lay(const Idm& idm);
    void remove();
    // The card drops its connection instead of answering the next APDU,
    // as a card pulled away in the middle of a read.
    void leaveOnNextApdu();

    // Waits until the reader has powered the laid card; false on timeout or
    // when no card is laid.
    bool waitSeen(std::chrono::milliseconds timeout);

    // Waits until the reader has switched the card's power off (pcscd does
    // so soon after the last use); false on timeout or when no card is laid.
    bool waitPoweredOff(std::chrono::milliseconds timeout);

    struct Status {
        bool laid = false;       // the card is meant to be on the reader
        bool connected = false;  // the driver holds our connection
        bool seen = false;       // the reader has taken the card
        bool powered = false;    // the reader has the card's power on
        Idm idm{};
        unsigned apdus = 0;      // APDUs answered since the card was laid
    };
    Status status() const;

    // Logs every request of the driver on stderr.
    void setTrace(bool on) { trace_ = on; }

private:
    enum class Outcome { Dropped, Stopped, Left };
    void run(Idm idm);
    Outcome serve(int sock, const Idm& idm);
    void stopWorker();
    void wake();

    const std::uint16_t port_;
    const std::string host_;
    std::thread worker_;
    int wakePipe_[2] = {-1, -1};
    bool trace_ = false;
    bool stop_ = false;
    bool leaveArmed_ = false;
    Status status_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
};

}  // namespace vpcd
