// The registration window's behaviour without any toolkit: the roster lines,
// the controls' texts, and the three button handlers. The window layer
// renders the controls and forwards clicks and edits here.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "reader/reader.h"
#include "roster/roster.h"

namespace enroll {

inline constexpr std::string_view kNoCard = "No Card";
inline constexpr std::string_view kNoSelectItem = "No Select Item !!";
inline constexpr std::string_view kNewMemberStates = ",1,0,0,0,0,,,,";

// Modal boxes with the tool's default title and no icon.
class Messages {
public:
    virtual ~Messages() = default;
    // OK box.
    virtual void message(const std::string& text) = 0;
    // Yes/No box, Yes the default; true for Yes.
    virtual bool confirm(const std::string& text) = 0;
};

struct RegisterPorts {
    roster::RosterFile roster;  // "../state_data.txt" for the tool
    reader::IdmRead& reader;
    Messages& messages;
};

// The roster beside the tool's working directory.
std::filesystem::path rosterPathFor(const std::filesystem::path& workDir);

class Register {
public:
    explicit Register(RegisterPorts ports);

    // Called after every change of the controls' content made here (not for
    // edits the window reports), so the window re-renders.
    void setObserver(std::function<void()> changed) { changed_ = std::move(changed); }

    // Event handlers.
    void Form_Load();
    void road_Click();
    void save_Click();
    void delete_Click();

    // Roster lines as the file's bytes, without their line ends. A line the
    // tool does not change goes back to the file byte for byte.
    std::vector<std::string> rosterLines;
    std::size_t rosterLineCount = 0;

    // Controls, as UTF-8. The window writes the two texts and the selection
    // as the user edits them.
    std::string RoviviDO;
    std::string username;
    std::vector<std::string> List1;  // one item per roster line
    int List1Index = -1;             // selected item, -1 for none

private:
    // Takes the file's current lines as the tool's own and lists them.
    // Applies one change (it returns why not, or "") to the file as it is now.
    void changeRoster(const std::function<std::string(std::vector<std::string>&)>& change);
    void showLines(std::vector<std::string> lines);
    void notify();

    RegisterPorts ports_;
    std::function<void()> changed_;
};

// idmreadlib beside the executable, bound at the first read. A library or
// entry that cannot be bound reads as no card and is said once in a box.
class LibraryReader final : public reader::IdmRead {
public:
    LibraryReader(const std::filesystem::path& libraryDir, Messages& messages);
    ~LibraryReader() override;
    std::int32_t GetRoviviDOm(char* buffer1, char* buffer2) override;

private:
    static void collect(const std::string& message);

    std::unique_ptr<reader::IdmRead> lib_;
    Messages& messages_;
};

}  // namespace enroll
