// What differs between the board PC (Win32) and this side (POSIX/X11).
// Exactly one implementation file per platform is linked in by CMake.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace plat {

// Code page 932 (Shift-JIS with the Windows extensions) <-> UTF-8.
// nullopt when the input holds something the other side cannot represent.
std::optional<std::string> cp932ToUtf8(std::string_view bytes);
std::optional<std::string> utf8ToCp932(std::string_view text);

// Replaces `target` with `bytes` so that a crash or a full disk leaves either
// the old or the new content: temporary file in the same folder, flushed to
// disk, then renamed over the target. On failure the target is untouched and
// `error` says why.
bool replaceFileDurably(const std::filesystem::path& target, std::string_view bytes,
                        std::string* error = nullptr);

// Reads a whole file. nullopt when it does not exist or cannot be read
// (a directory counts as unreadable); `missing` tells the two apart.
std::optional<std::string> readWholeFile(const std::filesystem::path& file, bool* missing = nullptr);

// Size and modification time: a cheap test whether a file changed.
struct FileStamp {
    std::uint64_t identity = 0;  // inode / file index: a replaced file is a new one
    std::uint64_t size = 0;
    std::int64_t modifiedNs = 0;
    bool operator==(const FileStamp&) const = default;
};
std::optional<FileStamp> fileStamp(const std::filesystem::path& file);

// Exclusive advisory lock on `lockFile` (created when missing), held for the
// object's lifetime. The OS drops it when the holder dies, so a killed
// process never leaves a stale lock behind.
class FileLock {
public:
    explicit FileLock(const std::filesystem::path& lockFile);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool locked() const { return handle_ != invalidHandle; }

private:
    static constexpr std::intptr_t invalidHandle = -1;
    std::intptr_t handle_ = invalidHandle;
};

// A shared library bound by file name. Never searched in the working
// directory: callers pass a full path.
class SharedLibrary {
public:
    SharedLibrary() = default;
    ~SharedLibrary();
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    bool load(const std::filesystem::path& file, std::string* error = nullptr);
    void* symbol(const char* name) const;
    bool loaded() const { return handle_ != nullptr; }

private:
    void* handle_ = nullptr;
};

// "cardrwlib" -> "libcardrwlib.so" / "cardrwlib.dll".
std::string sharedLibraryFileName(std::string_view baseName);

// Folder of the running executable.
std::filesystem::path executableDir();

struct LocalTime {
    int year = 0, month = 0, day = 0;
    int weekday = 0;  // 0 = Sunday
    int hour = 0, minute = 0, second = 0, millisecond = 0;
};

LocalTime localNow();

// 32-bit millisecond counter since system start; wraps after ~49.7 days.
std::uint32_t millisecondCounter();

// The regional settings' time and date text (long time, short date).
std::string regionalTimeText(const LocalTime& t);
std::string regionalDateText(const LocalTime& t);

}  // namespace plat
