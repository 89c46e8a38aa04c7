// Helpers of the reader tests: both libraries bound the way the programs
// bind them, reads with fresh buffers, and child processes (pcscd, vcard)
// that die with the test.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "reader/reader.h"

namespace readertest {

using namespace std::chrono_literals;

// The three ways the programs read a card.
enum class Entry {
    BoardOpened,    // roomboard: FelicaRWOpen at startup, then RoviviDOm
    BoardUnopened,  // RoviviDOm without any FelicaRWOpen
    Enroll,         // cardenroll: GetRoviviDOm alone
};
std::string entryName(Entry entry);
inline const Entry kEntries[] = {Entry::BoardOpened, Entry::BoardUnopened, Entry::Enroll};

struct Read {
    std::int32_t result = 0;
    std::string buffer1, buffer2;
};

// Both reader libraries from the build's bin folder, bound by name.
class Readers {
public:
    explicit Readers(Entry entry);
    ~Readers();
    Read read();
    reader::CardRW& cardrw() { return *cardrw_; }
    Entry entry() const { return entry_; }
    // What the binding said about missing libraries or entries.
    static std::vector<std::string>& bindErrors();

private:
    Entry entry_;
    std::unique_ptr<reader::CardRW> cardrw_;
    std::unique_ptr<reader::IdmRead> idmread_;
};

// A read that yielded `idm` under the buffer contract: the 16 digits and a
// NUL at the start of buffer 1, the rest of both buffers untouched.
::testing::AssertionResult isIdm(const Read& read, const std::string& idm);
// A negative result with both buffers untouched.
::testing::AssertionResult isNoCard(const Read& read);

// Reads every 20 ms until `idm` comes ("" waits for no card), for at most
// `limit`; on the way to an IDm every read must be "no card". Returns the
// last read.
Read awaitRead(Readers& readers, const std::string& idm, std::chrono::milliseconds limit = 5s);

// A child process that is killed when the test process dies.
class Child {
public:
    // stdin/stdout become pipes when `pipes`; otherwise both go to `logFile`.
    Child(const std::vector<std::string>& argv, bool pipes, const std::string& logFile = "/dev/null");
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool started() const { return pid_ > 0; }
    // Sends one line and returns the child's one-line answer ("" on timeout).
    std::string command(const std::string& line, std::chrono::milliseconds limit = 10s);
    std::string readLine(std::chrono::milliseconds limit = 10s);
    void closeInput();
    // Waits for the exit; -1 when it did not end within `limit` (then killed).
    int wait(std::chrono::milliseconds limit = 10s);
    void terminate();

private:
    int pid_ = -1;
    int in_ = -1, out_ = -1;
    std::string pending_;
};

}  // namespace readertest
