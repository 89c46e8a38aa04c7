#include "vpcd_card.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace vpcd {
namespace {

// Requests of the driver that are one byte long.
enum Control : std::uint8_t { kPowerOff = 0, kPowerOn = 1, kReset = 2, kAtr = 4 };

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

Bytes withAtrChecksum(Bytes atr) {
    std::uint8_t tck = 0;
    for (std::size_t i = 1; i < atr.size(); ++i) tck ^= atr[i];
    atr.push_back(tck);
    return atr;
}

// Waits until `fd` is readable or the wake pipe fires; false when woken.
bool waitReadable(int fd, int wakeFd) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    for (;;) {
        int n = ::poll(fds, 2, -1);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (fds[1].revents) return false;
        return true;
    }
}

// Reads exactly `size` bytes; false when the peer closed or we were woken.
bool readExact(int sock, int wakeFd, std::uint8_t* data, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
        if (!waitReadable(sock, wakeFd)) return false;
        // Without quick ACK the driver's next request waits for the delayed ACK.
        int one = 1;
        ::setsockopt(sock, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
        ssize_t n = ::recv(sock, data + got, size - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

bool sendMessage(int sock, const Bytes& payload) {
    Bytes frame;
    frame.reserve(payload.size() + 2);
    frame.push_back(static_cast<std::uint8_t>(payload.size() >> 8));
    frame.push_back(static_cast<std::uint8_t>(payload.size() & 0xFF));
    frame.insert(frame.end(), payload.begin(), payload.end());
    std::size_t sent = 0;
    while (sent < frame.size()) {
        ssize_t n = ::send(sock, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// Non-blocking, so that a removal is not held up by a driver that does not
// accept (its one-slot backlog taken by another card program).
int connectTo(const std::string& host, std::uint16_t port, int wakeFd) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    if (::inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1) return -1;
    int sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (sock < 0) return -1;
    int one = 1;
    ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    bool connected = ::connect(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    if (!connected && errno == EINPROGRESS) {
        pollfd fds[2] = {{sock, POLLOUT, 0}, {wakeFd, POLLIN, 0}};
        int n;
        do n = ::poll(fds, 2, -1);
        while (n < 0 && errno == EINTR);
        int error = 0;
        socklen_t length = sizeof error;
        connected = n > 0 && !fds[1].revents && (fds[0].revents & POLLOUT) &&
                    ::getsockopt(sock, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
    }
    if (!connected) {
        ::close(sock);
        return -1;
    }
    ::fcntl(sock, F_SETFL, ::fcntl(sock, F_GETFL) & ~O_NONBLOCK);
    return sock;
}

}  // namespace

std::optional<Idm> parseIdm(std::string_view hex) {
    Idm idm{};
    if (hex.size() != idm.size() * 2) return std::nullopt;
    for (std::size_t i = 0; i < idm.size(); ++i) {
        int hi = hexValue(hex[2 * i]), lo = hexValue(hex[2 * i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        idm[i] = static_cast<std::uint8_t>(hi << 4 | lo);
    }
    return idm;
}

std::string formatIdm(const Idm& idm) {
    std::string text;
    char digits[3];
    for (auto b : idm) {
        std::snprintf(digits, sizeof digits, "%02X", b);
        text += digits;
    }
    return text;
}

const Bytes& felicaAtr() {
    // PC/SC storage-card ATR: RID A0 00 00 03 06, standard 11 (FeliCa),
    // card name 00 3B (FeliCa).
    static const Bytes atr = withAtrChecksum({0x3B, 0x8F, 0x80, 0x01, 0x80, 0x4F, 0x0C, 0xA0, 0x00, 0x00,
                                              0x03, 0x06, 0x11, 0x00, 0x3B, 0x00, 0x00, 0x00, 0x00});
    return atr;
}

Bytes answerApdu(const Idm& idm, const Bytes& apdu) {
    const bool getUid = apdu.size() == 5 && apdu[0] == 0xFF && apdu[1] == 0xCA && apdu[2] == 0x00 && apdu[3] == 0x00;
    if (!getUid) return {0x6A, 0x81};
    const std::size_t le = apdu[4] == 0 ? 256 : apdu[4];
    if (le < idm.size()) return {0x6C, static_cast<std::uint8_t>(idm.size())};
    Bytes answer(idm.begin(), idm.end());
    answer.push_back(0x90);
    answer.push_back(0x00);
    return answer;
}

VirtualCard::VirtualCard(std::uint16_t port, std::string host) : port_(port), host_(std::move(host)) {
    if (::pipe2(wakePipe_, O_CLOEXEC | O_NONBLOCK) != 0) wakePipe_[0] = wakePipe_[1] = -1;
}

VirtualCard::~VirtualCard() {
    stopWorker();
    for (int fd : wakePipe_)
        if (fd >= 0) ::close(fd);
}

void VirtualCard::lay(const Idm& idm) {
    stopWorker();
    {
        std::lock_guard lock(mutex_);
        stop_ = false;
        leaveArmed_ = false;
        status_ = Status{};
        status_.laid = true;
        status_.idm = idm;
    }
    std::uint8_t drain[16];
    while (::read(wakePipe_[0], drain, sizeof drain) > 0) {
    }
    worker_ = std::thread([this, idm] { run(idm); });
}

void VirtualCard::remove() { stopWorker(); }

void VirtualCard::leaveOnNextApdu() {
    std::lock_guard lock(mutex_);
    leaveArmed_ = true;
}

bool VirtualCard::waitSeen(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [this] { return !status_.laid || status_.seen; }) && status_.seen;
}

bool VirtualCard::waitPoweredOff(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [this] { return !status_.laid || (status_.seen && !status_.powered); }) &&
           status_.laid;
}

VirtualCard::Status VirtualCard::status() const {
    std::lock_guard lock(mutex_);
    return status_;
}

void VirtualCard::wake() {
    const std::uint8_t one = 1;
    [[maybe_unused]] auto n = ::write(wakePipe_[1], &one, 1);
}

void VirtualCard::stopWorker() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
        status_.laid = false;
    }
    wake();
    if (worker_.joinable()) worker_.join();
    std::lock_guard lock(mutex_);
    status_.connected = status_.seen = status_.powered = false;
    changed_.notify_all();
}

void VirtualCard::run(Idm idm) {
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (stop_) return;
        }
        int sock = connectTo(host_, port_, wakePipe_[0]);
        Outcome outcome = Outcome::Dropped;
        if (sock >= 0) {
            {
                std::lock_guard lock(mutex_);
                status_.connected = true;
            }
            outcome = serve(sock, idm);
            ::close(sock);
            std::lock_guard lock(mutex_);
            status_.connected = status_.seen = status_.powered = false;
            if (outcome == Outcome::Left) status_.laid = false;
            changed_.notify_all();
        }
        if (outcome != Outcome::Dropped) return;
        // No driver listening (pcscd down) or it dropped us: try again soon.
        pollfd wakeFd{wakePipe_[0], POLLIN, 0};
        if (::poll(&wakeFd, 1, 100) > 0) return;
    }
}

VirtualCard::Outcome VirtualCard::serve(int sock, const Idm& idm) {
    bool powered = false;
    // pcscd takes a card that arrives in place of another without noting a
    // removal, and powers it only at the next connect: then a second
    // presence poll, a poll period after the first, is the sign instead.
    std::optional<std::chrono::steady_clock::time_point> firstAtr;
    for (;;) {
        std::uint8_t header[2];
        if (!readExact(sock, wakePipe_[0], header, 2)) break;
        Bytes message(static_cast<std::size_t>(header[0] << 8 | header[1]));
        if (!readExact(sock, wakePipe_[0], message.data(), message.size())) break;
        if (trace_) {
            std::string hex;
            char digits[4];
            for (auto b : message) {
                std::snprintf(digits, sizeof digits, "%02X ", b);
                hex += digits;
            }
            std::fprintf(stderr, "vpcd card %u <- %s\n", port_, hex.c_str());
        }
        if (message.size() == 1) {
            switch (message[0]) {
                case kPowerOff:
                case kPowerOn:
                case kReset: {
                    powered = message[0] != kPowerOff;
                    std::lock_guard lock(mutex_);
                    status_.powered = powered;
                    changed_.notify_all();
                    break;
                }
                case kAtr: {
                    if (!sendMessage(sock, felicaAtr())) return Outcome::Dropped;
                    std::lock_guard lock(mutex_);
                    const auto now = std::chrono::steady_clock::now();
                    if (!firstAtr) firstAtr = now;
                    const bool settled = powered || now - *firstAtr >= std::chrono::milliseconds(300);
                    if (settled && !status_.seen) {
                        status_.seen = true;
                        changed_.notify_all();
                    }
                    break;
                }
                default: break;
            }
            continue;
        }
        {
            std::lock_guard lock(mutex_);
            if (leaveArmed_) {
                leaveArmed_ = false;
                return Outcome::Left;
            }
        }
        if (!sendMessage(sock, answerApdu(idm, message))) break;
        std::lock_guard lock(mutex_);
        ++status_.apdus;
        if (!status_.seen) {
            status_.seen = true;
            changed_.notify_all();
        }
    }
    std::lock_guard lock(mutex_);
    return stop_ ? Outcome::Stopped : Outcome::Dropped;
}

}  // namespace vpcd
