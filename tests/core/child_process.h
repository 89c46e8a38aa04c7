// A second program started from a test, as the board and the registration
// tool run side by side. One implementation file per platform.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace testproc {

class Child {
public:
    // Starts `exe` with `args` (plain ASCII) in `workDir`; nullptr and the
    // reason in `error` when it cannot be started.
    static std::unique_ptr<Child> start(const std::filesystem::path& exe, const std::vector<std::string>& args,
                                        const std::filesystem::path& workDir, std::string* error);
    // A child still running is killed: a failed test leaves nothing behind.
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // The exit code once the child has ended within `ms`, else nullopt.
    std::optional<int> waitFor(std::uint32_t ms);
    // Ends the child at once, as a crash or the task manager would.
    void kill();

private:
    Child() = default;
    std::intptr_t handle_ = 0;  // pid / process handle
    std::optional<int> exitCode_;
};

}  // namespace testproc
