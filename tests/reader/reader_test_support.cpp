#include "reader_test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

namespace readertest {
namespace {

void collect(const std::string& message) { Readers::bindErrors().push_back(message); }

std::string printable(const std::string& bytes) {
    std::string text;
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F) {
            text += static_cast<char>(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            text += escaped;
        }
    }
    return text;
}

}  // namespace

std::string entryName(Entry entry) {
    switch (entry) {
        case Entry::BoardOpened: return "BoardOpened";
        case Entry::BoardUnopened: return "BoardUnopened";
        case Entry::Enroll: return "Enroll";
    }
    return "?";
}

std::vector<std::string>& Readers::bindErrors() {
    static std::vector<std::string> errors;
    return errors;
}

Readers::Readers(Entry entry) : entry_(entry) {
    cardrw_ = reader::bindCardRW(READER_LIB_DIR, collect);
    idmread_ = reader::bindIdmRead(READER_LIB_DIR, collect);
    if (entry_ == Entry::BoardOpened) cardrw_->FelicaRWOpen();
}

Readers::~Readers() {
    // Leaves the library closed, so an unopened read later in the same
    // process really starts without a context.
    cardrw_->FelicaRWClose();
}

Read Readers::read() {
    Read r;
    r.buffer1 = reader::freshBuffer();
    r.buffer2 = reader::freshBuffer();
    r.result = entry_ == Entry::Enroll ? idmread_->GetRoviviDOm(r.buffer1.data(), r.buffer2.data())
                                       : cardrw_->RoviviDOm(r.buffer1.data(), r.buffer2.data());
    return r;
}

::testing::AssertionResult isIdm(const Read& read, const std::string& idm) {
    std::string expected = idm + '\0' + reader::freshBuffer().substr(idm.size() + 1);
    if (read.result < 0) return ::testing::AssertionFailure() << "no card read (result " << read.result << ")";
    if (read.buffer1 != expected)
        return ::testing::AssertionFailure() << "buffer 1 is " << printable(read.buffer1) << ", wanted "
                                             << printable(expected);
    if (read.buffer2 != reader::freshBuffer())
        return ::testing::AssertionFailure() << "buffer 2 changed: " << printable(read.buffer2);
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult isNoCard(const Read& read) {
    if (read.result >= 0)
        return ::testing::AssertionFailure() << "result " << read.result << " with buffer 1 "
                                             << printable(read.buffer1);
    if (read.buffer1 != reader::freshBuffer() || read.buffer2 != reader::freshBuffer())
        return ::testing::AssertionFailure() << "no card, but the buffers changed: " << printable(read.buffer1)
                                             << " / " << printable(read.buffer2);
    return ::testing::AssertionSuccess();
}

Read awaitRead(Readers& readers, const std::string& idm, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        Read r = readers.read();
        const bool done = idm.empty() ? bool(isNoCard(r)) : bool(isIdm(r, idm));
        if (done || std::chrono::steady_clock::now() >= deadline) return r;
        if (!idm.empty()) {
            EXPECT_TRUE(isNoCard(r)) << "on the way to " << idm;
        }
        std::this_thread::sleep_for(20ms);
    }
}

Child::Child(const std::vector<std::string>& argv, bool pipes, const std::string& logFile) {
    int toChild[2] = {-1, -1}, fromChild[2] = {-1, -1};
    if (pipes && (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0)) return;
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const pid_t parent = ::getpid();
    pid_t pid = ::fork();
    if (pid == 0) {
        // Dies with the test, also when a timeout kills the test.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(127);
        if (pipes) {
            ::dup2(toChild[0], 0);
            ::dup2(fromChild[1], 1);
        } else {
            int null = ::open("/dev/null", O_RDONLY);
            ::dup2(null, 0);
            int log = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            ::dup2(log, 1);
        }
        int log = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        ::dup2(log, 2);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    pid_ = pid;
    if (pipes) {
        ::close(toChild[0]);
        ::close(fromChild[1]);
        in_ = toChild[1];
        out_ = fromChild[0];
    }
}

Child::~Child() {
    closeInput();
    if (pid_ > 0) terminate();
    if (out_ >= 0) ::close(out_);
}

std::string Child::command(const std::string& line, std::chrono::milliseconds limit) {
    const std::string text = line + "\n";
    if (in_ < 0 || ::write(in_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return "";
    return readLine(limit);
}

std::string Child::readLine(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        auto end = pending_.find('\n');
        if (end != std::string::npos) {
            std::string answer = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return answer;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd fd{out_, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&fd, 1, static_cast<int>(left.count())) <= 0) return "";
        char chunk[256];
        ssize_t n = ::read(out_, chunk, sizeof chunk);
        if (n <= 0) return "";
        pending_.append(chunk, static_cast<std::size_t>(n));
    }
}

void Child::closeInput() {
    if (in_ >= 0) ::close(in_);
    in_ = -1;
}

int Child::wait(std::chrono::milliseconds limit) {
    if (pid_ <= 0) return -1;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    for (;;) {
        pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) break;
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            pid_ = -1;
            return -1;
        }
        std::this_thread::sleep_for(10ms);
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void Child::terminate() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    wait();
}

}  // namespace readertest
