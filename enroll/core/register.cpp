#include "enroll/core/register.h"

#include <algorithm>
#include <array>
#include <utility>

namespace enroll {
namespace {

// The reader libraries report a binding problem through a plain function
// pointer; the read in progress collects it here so it can be shown in a box.
thread_local std::vector<std::string>* collecting = nullptr;

struct Member {
    std::string name;  // file bytes
    std::string idm;
};

// Name and IDm of a line that holds a record (ten fields or more).
std::optional<Member> memberOf(std::string_view line) {
    auto fields = roster::splitLine(line);
    if (fields.size() < static_cast<std::size_t>(roster::kFieldsPerRecord)) return std::nullopt;
    return Member{fields[roster::kName], fields[roster::kIdm]};
}

// Whether `idm` is the card of this line. An older file may hold a name with
// a comma; its IDm is then the last field, not the tenth.
bool holdsIdm(std::string_view line, std::string_view idm) {
    auto fields = roster::splitLine(line);
    if (fields.size() < static_cast<std::size_t>(roster::kFieldsPerRecord)) return false;
    return fields[roster::kIdm] == idm || fields.back() == idm;
}

std::size_t recordCount(const std::vector<std::string>& lines) {
    return static_cast<std::size_t>(
        std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return memberOf(l).has_value(); }));
}

// The IDm as the board matches it: 16 hexadecimal digits, upper case.
std::optional<std::string> normalisedIdm(std::string_view text) {
    if (text.size() != reader::kIdmChars) return std::nullopt;
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return std::nullopt;
    }
    return out;
}

std::string nameProblem(std::string_view name) {
    if (name.empty()) return "The name is empty: type the member's name.";
    if (name.find_first_of(",\"\r\n") != std::string_view::npos)
        return "The name must not contain a comma, a double quote or a line break: "
               "the roster file cannot hold them.";
    if (!roster::toFileBytes(name))
        return "The name contains a character that the roster file (Shift-JIS) cannot hold.";
    return {};
}

}  // namespace

std::filesystem::path rosterPathFor(const std::filesystem::path& workDir) {
    return workDir / ".." / "state_data.txt";
}

Register::Register(RegisterPorts ports) : ports_(std::move(ports)) {}

void Register::notify() {
    if (changed_) changed_();
}

void Register::showLines(std::vector<std::string> lines) {
    rosterLines = std::move(lines);
    rosterLineCount = rosterLines.size();
    List1.clear();
    List1.reserve(rosterLines.size());
    for (const auto& line : rosterLines) List1.push_back(roster::toDisplay(line));
    List1Index = -1;
}

void Register::Form_Load() {
    std::string error;
    auto bytes = ports_.roster.read(&error);
    showLines(bytes ? roster::parseLines(*bytes) : std::vector<std::string>{});
    notify();
    if (!bytes) ports_.messages.message("Cannot read the roster file: " + error);
}

void Register::road_Click() {
    std::array<char, reader::kBufferChars + 1> b1{}, b2{};
    const std::string fresh = reader::freshBuffer();
    std::copy(fresh.begin(), fresh.end(), b1.begin());
    std::copy(fresh.begin(), fresh.end(), b2.begin());
    const std::int32_t result = ports_.reader.GetRoviviDOm(b1.data(), b2.data());
    b1[reader::kBufferChars] = '\0';
    RoviviDO = result < 0 ? std::string(kNoCard) : roster::toDisplay(reader::textUpToNul(b1.data()));
    notify();
}

void Register::save_Click() {
    if (auto problem = nameProblem(username); !problem.empty()) {
        ports_.messages.message(problem);
        return;
    }
    auto idm = normalisedIdm(RoviviDO);
    if (!idm) {
        ports_.messages.message("The IDm must be 16 hexadecimal digits (0-9, A-F): "
                                "lay the card on the reader and press Read_RoviviDO.");
        return;
    }
    if (RoviviDO != *idm) {
        RoviviDO = *idm;
        notify();
    }
    const std::string line = *roster::toFileBytes(username) + std::string(kNewMemberStates) + *idm;

    changeRoster([&](std::vector<std::string>& lines) -> std::string {
        auto holder = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return holdsIdm(l, *idm); });
        if (holder != lines.end())
            return "This card (" + *idm + ") is already registered to " + roster::toDisplay(memberOf(*holder)->name) +
                   ".";
        if (recordCount(lines) >= static_cast<std::size_t>(roster::kBoardRows))
            return "The roster already holds " + std::to_string(roster::kBoardRows) +
                   " members, as many as the board has rows: delete one first.";
        lines.push_back(line);
        return {};
    });
}

void Register::delete_Click() {
    if (List1Index < 0 || static_cast<std::size_t>(List1Index) >= rosterLines.size()) {
        ports_.messages.message(std::string(kNoSelectItem));
        return;
    }
    const std::string selected = rosterLines[static_cast<std::size_t>(List1Index)];
    if (!ports_.messages.confirm("{" + roster::toDisplay(selected) + "} Delete\xEF\xBC\x9F")) return;

    changeRoster([&](std::vector<std::string>& lines) -> std::string {
        auto target = std::find(lines.begin(), lines.end(), selected);
        // The board rewrites a member's line on every swing: the member
        // is the same while name and card are.
        const auto member = memberOf(selected);
        if (target == lines.end() && member) {
            target = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) {
                auto m = memberOf(l);
                return m && m->name == member->name && m->idm == member->idm;
            });
        }
        if (target == lines.end())
            return "{" + roster::toDisplay(member ? member->name : selected) +
                   "} is no longer in the roster file; the list now shows the file as it is.";
        lines.erase(target);
        return {};
    });
}

// Read, check and rewrite under the lock, so a swing the board writes
// meanwhile is neither lost nor undone; boxes come after the lock is let go.
void Register::changeRoster(const std::function<std::string(std::vector<std::string>&)>& change) {
    std::string problem;
    {
        auto lock = ports_.roster.lock();
        std::string error;
        auto bytes = ports_.roster.read(&error);
        if (!bytes) {
            problem = "Cannot read the roster file, so nothing was written: " + error;
        } else {
            auto lines = roster::parseLines(*bytes);
            auto changed = lines;
            problem = change(changed);
            if (problem.empty()) {
                if (ports_.roster.write(roster::joinLines(changed), &error))
                    lines = std::move(changed);
                else
                    problem = "Could not write the roster file; it is unchanged: " + error;
            }
            showLines(std::move(lines));
        }
    }
    notify();
    if (!problem.empty()) ports_.messages.message(problem);
}

LibraryReader::LibraryReader(const std::filesystem::path& libraryDir, Messages& messages)
    : lib_(reader::bindIdmRead(libraryDir, &LibraryReader::collect)), messages_(messages) {}

LibraryReader::~LibraryReader() = default;

void LibraryReader::collect(const std::string& message) {
    if (collecting) collecting->push_back(message);
}

std::int32_t LibraryReader::GetRoviviDOm(char* buffer1, char* buffer2) {
    std::vector<std::string> problems;
    collecting = &problems;
    const std::int32_t result = lib_->GetRoviviDOm(buffer1, buffer2);
    collecting = nullptr;
    for (const auto& p : problems) messages_.message("The card reader library cannot be used: " + p);
    return result;
}

}  // namespace enroll
