#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "child_process.h"

namespace testproc {

std::unique_ptr<Child> Child::start(const std::filesystem::path& exe, const std::vector<std::string>& args,
                                    const std::filesystem::path& workDir, std::string* error) {
    std::vector<std::string> owned{exe.string()};
    owned.insert(owned.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : owned) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        if (error) *error = std::string("fork: ") + std::strerror(errno);
        return nullptr;
    }
    if (pid == 0) {
        if (::chdir(workDir.c_str()) == 0) ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    std::unique_ptr<Child> child(new Child);
    child->handle_ = pid;
    return child;
}

Child::~Child() {
    if (!exitCode_) kill();
}

std::optional<int> Child::waitFor(std::uint32_t ms) {
    if (exitCode_) return exitCode_;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        int status = 0;
        const pid_t r = ::waitpid(static_cast<pid_t>(handle_), &status, WNOHANG);
        if (r == static_cast<pid_t>(handle_)) {
            exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return exitCode_;
        }
        if (r < 0 && errno != EINTR) {
            exitCode_ = -1;
            return exitCode_;
        }
        if (std::chrono::steady_clock::now() >= end) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void Child::kill() {
    if (exitCode_) return;
    ::kill(static_cast<pid_t>(handle_), SIGKILL);
    int status = 0;
    while (::waitpid(static_cast<pid_t>(handle_), &status, 0) < 0 && errno == EINTR) {
    }
    exitCode_ = 128 + SIGKILL;
}

}  // namespace testproc
