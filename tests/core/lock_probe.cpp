// A second program on the roster lock, started by the lock tests in a
// folder of their own:  lock_probe <milliseconds to hold>
// Leaves marker files in its working directory: "started" before it asks
// for the lock, "held" once it has it, "releasing" just before it lets go.
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "roster/roster.h"

namespace {

void mark(const char* name) { std::ofstream(name) << name << '\n'; }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const long holdMs = std::strtol(argv[1], nullptr, 10);
    roster::RosterFile file("state_data.txt");
    mark("started");
    {
        auto lock = file.lock();
        if (!lock.held()) return 1;
        mark("held");
        std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
        mark("releasing");
    }
    return 0;
}
