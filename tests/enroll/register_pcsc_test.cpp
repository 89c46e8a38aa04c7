// The read button through the real idmreadlib, pcscd and a virtual card on
// the vpcd reader: what a member's card gives is what the roster gets.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "enroll/core/register.h"
#include "fakes.h"
#include "platform/platform.h"

namespace {

using namespace std::chrono_literals;

// vcard on pipes: one command line in, one answer line out.
class VirtualCard {
public:
    VirtualCard() {
        int in[2], out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::close(in[1]);
            ::close(out[0]);
            ::execl(VCARD_PATH, VCARD_PATH, static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        to_ = in[1];
        from_ = out[0];
    }
    ~VirtualCard() {
        if (pid_ <= 0) return;
        command("quit");
        ::close(to_);
        for (int i = 0; i < 100; ++i) {
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return;
            std::this_thread::sleep_for(20ms);
        }
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }

    std::string command(const std::string& line) {
        const std::string sent = line + "\n";
        if (::write(to_, sent.data(), sent.size()) != static_cast<ssize_t>(sent.size())) return "";
        std::string answer;
        const auto until = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < until) {
            pollfd p{from_, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            char c;
            if (::read(from_, &c, 1) != 1) break;
            if (c == '\n') return answer;
            answer += c;
        }
        return answer;
    }

private:
    pid_t pid_ = -1;
    int to_ = -1, from_ = -1;
};

class NoBoxes final : public enroll::Messages {
public:
    std::vector<std::string> shown;
    void message(const std::string& text) override { shown.push_back(text); }
    bool confirm(const std::string& text) override {
        shown.push_back(text);
        return false;
    }
};

TEST(RegisterPcscTest, ReadsTheLaidCardAndEntersIt) {
    ::signal(SIGPIPE, SIG_IGN);
    fakes::TempDir dir;
    const auto work = dir.path() / "cardenroll";
    std::filesystem::create_directories(work);
    NoBoxes boxes;
    // Bound exactly as the program binds it: beside the executable.
    enroll::LibraryReader library(plat::executableDir(), boxes);
    enroll::Register r(enroll::RegisterPorts{roster::RosterFile(enroll::rosterPathFor(work)), library, boxes});
    r.Form_Load();

    VirtualCard card;
    const std::string idm = "01160A1B2C3D4E5F";
    ASSERT_EQ(card.command("lay " + idm), "ok") << "pcscd with the vpcd reader must be running";
    r.road_Click();
    EXPECT_EQ(r.RoviviDO, idm);
    EXPECT_TRUE(boxes.shown.empty());

    r.username = "カード";
    r.save_Click();
    EXPECT_EQ(fakes::readFile(dir.path() / "state_data.txt"), fakes::cp932("カード,1,0,0,0,0,,,,") + idm + "\r\n");

    // Taken away: pcscd notices at its next poll.
    ASSERT_EQ(card.command("remove"), "ok");
    const auto until = std::chrono::steady_clock::now() + 5s;
    for (;;) {
        r.road_Click();
        if (r.RoviviDO == "No Card" || std::chrono::steady_clock::now() >= until) break;
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(r.RoviviDO, "No Card");
    EXPECT_TRUE(boxes.shown.empty());
}

}  // namespace
