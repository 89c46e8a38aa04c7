// The roster file state_data.txt: one record of ten comma-separated fields
// per member, CP932 on disk, CR LF line ends. Fields here are kept as the
// raw file bytes so that whatever a program does not change is written back
// exactly as it was read.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace roster {

inline constexpr int kFieldsPerRecord = 10;
inline constexpr int kBoardRows = 10;
inline constexpr std::size_t kStartupFieldLimit = 501;  // fifty records and one field
inline constexpr std::size_t kStatusPageFieldLimit = 101;  // ten records and one field
inline constexpr std::string_view kLineEnd = "\r\n";

// Field numbers are 1-based in the file format; these are 0-based indexes.
enum FieldIndex : int { kName = 0, kFirstState = 1, kStamp = 8, kIdm = 9 };

using RosterRecord = std::array<std::string, kFieldsPerRecord>;

// The file read as one stream of fields: up to a comma or a line end, the
// separator consumed, CR LF one line end, an empty line one empty field.
// Records are consecutive groups of ten fields whatever the line ends.
struct FieldStream {
    std::vector<std::string> fields;  // raw bytes of the first `limit` fields
    std::size_t totalCount = 0;       // every field of the file, not capped
    // Raw bytes from the first field that no board row holds (record
    // min(10, totalCount / 10)) to the end of the file, minus a lone empty
    // field of a trailing empty line. Written back unchanged after the rows.
    std::string tail;
    // The raw bytes of each record a board row holds (at most ten), up to the
    // next record, and whether they are exactly one line of ten fields. A
    // record that is not (an older file's name with a comma shifts every
    // later one) cannot be composed again without losing fields, so it is
    // written back as these bytes.
    std::vector<std::string> recordBytes;
    std::vector<bool> recordIsLine;

    std::size_t count() const { return fields.size(); }
    // A position at or beyond the count reads as empty.
    const std::string& at(std::size_t i) const;
};

FieldStream parseFields(std::string_view bytes, std::size_t limit);

// The file as lines without their line ends; a final line end does not
// make an extra line, an empty line inside the file is an empty entry.
std::vector<std::string> parseLines(std::string_view bytes);

std::string joinRecord(const RosterRecord& record);

// Whole-file text: each line followed by CR LF.
std::string joinLines(const std::vector<std::string>& lines);

// Record fields of one line (no line end), split at every comma.
std::vector<std::string> splitLine(std::string_view line);

// Display text of CP932 bytes. Bytes that do not decode become U+FFFD
// instead of losing the whole text.
std::string toDisplay(std::string_view cp932);

// CP932 bytes of UTF-8 text; nullopt when CP932 cannot hold it.
std::optional<std::string> toFileBytes(std::string_view utf8);

// Access to the file shared by the board and the registration tool.
// A missing file reads as an empty roster; a write replaces the file
// atomically; `lock()` serialises read-check-rewrite between the programs.
class RosterFile {
public:
    explicit RosterFile(std::filesystem::path file);

    const std::filesystem::path& path() const { return file_; }

    // The raw bytes, "" for a missing file, nullopt (with `error`) when it
    // exists but cannot be read.
    std::optional<std::string> read(std::string* error = nullptr) const;
    bool write(std::string_view bytes, std::string* error = nullptr) const;

    class Lock;
    Lock lock() const;

private:
    std::filesystem::path file_;
};

}  // namespace roster

#include "platform/platform.h"

namespace roster {

class RosterFile::Lock {
public:
    explicit Lock(const std::filesystem::path& lockFile) : lock_(lockFile) {}
    bool held() const { return lock_.locked(); }

private:
    plat::FileLock lock_;
};

}  // namespace roster
