// Win32 side of the platform layer: the board PC (mingw-w64 or MSVC).
// Paths go to the W functions as they are (path::c_str() is wchar_t here);
// texts leave this file as UTF-8 like on the POSIX side.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <mmsystem.h>

#include <climits>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"

namespace plat {
namespace {

constexpr UINT kCodePage932 = 932;

// Characters that glibc's CP932 also writes although code page 932 reads
// them back as their full-width or Microsoft forms. Folding them the same
// way here keeps a name stored identically from either platform (an IME on
// Linux types WAVE DASH U+301C where Windows types FULLWIDTH TILDE).
struct Fold {
    wchar_t from, to;
};
constexpr Fold kFolds[] = {
    {0x00A2, 0xFFE0}, {0x00A3, 0xFFE1}, {0x00A5, 0x005C}, {0x00AC, 0xFFE2}, {0x2014, 0x2015},
    {0x2016, 0x2225}, {0x203E, 0x007E}, {0x2212, 0xFF0D}, {0x301C, 0xFF5E},
};

// Code page 932 gives the stray single bytes 0x80, 0xA0 and 0xFD-0xFF these
// code points and back; they are no characters of the file format, and the
// POSIX side rejects them, so both directions refuse them here too.
bool strayByteCodePoint(wchar_t c) { return c == 0x0080 || (c >= 0xF8F0 && c <= 0xF8F3); }

std::optional<std::wstring> toWide(UINT codePage, std::string_view bytes) {
    if (bytes.empty()) return std::wstring();
    if (bytes.size() > static_cast<std::size_t>(INT_MAX)) return std::nullopt;
    const int inLen = static_cast<int>(bytes.size());
    const int n = ::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), inLen, nullptr, 0);
    if (n <= 0) return std::nullopt;
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    if (::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), inLen, wide.data(), n) != n)
        return std::nullopt;
    return wide;
}

// UTF-16 from the system (paths, messages, regional texts) to UTF-8.
std::string toUtf8(std::wstring_view wide) {
    if (wide.empty() || wide.size() > static_cast<std::size_t>(INT_MAX)) return std::string();
    const int inLen = static_cast<int>(wide.size());
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), inLen, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return std::string();
    std::string out(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), inLen, out.data(), n, nullptr, nullptr);
    return out;
}

std::string pathText(const std::filesystem::path& p) { return toUtf8(p.native()); }

std::string systemMessage(DWORD code) {
    wchar_t* buffer = nullptr;
    const DWORD n = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
        reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = n && buffer ? std::wstring(buffer, n) : std::wstring();
    if (buffer) ::LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ' || text.back() == L'.'))
        text.pop_back();
    std::string out = toUtf8(text);
    if (!out.empty()) out += ' ';
    return out + "(error " + std::to_string(code) + ")";
}

std::string errorText(const char* what, const std::filesystem::path& p, DWORD code) {
    return std::string(what) + " " + pathText(p) + ": " + systemMessage(code);
}

bool writeAll(HANDLE h, std::string_view bytes) {
    while (!bytes.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(h, bytes.data(), chunk, &written, nullptr) || written == 0) return false;
        bytes.remove_prefix(written);
    }
    return true;
}

bool isSharingRefusal(DWORD code) { return code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION; }

// A name cannot be renamed over while anyone holds the file open without
// FILE_SHARE_DELETE, which is how the C runtime (fopen, std::ifstream, Qt's
// QFile, an editor) opens files, and wine and pre-POSIX-rename Windows refuse
// it even with FILE_SHARE_DELETE. Such readers hold the file for a moment,
// so the rename is tried a few times before giving up.
DWORD renameOver(const std::filesystem::path& from, const std::filesystem::path& to) {
    DWORD code = ERROR_SUCCESS;
    for (DWORD pause : {10u, 20u, 40u, 0u}) {
        if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return ERROR_SUCCESS;
        code = ::GetLastError();
        if (!isSharingRefusal(code) || !pause) break;
        ::Sleep(pause);
    }
    return code;
}

enum class InPlace { Done, Untouched, Torn };

// The fallback while a reader keeps the target open: the C runtime's share
// mode lets a writer in, so the new bytes go into the old file. The file is
// first grown to its final size, so a full disk fails before anything of the
// old content is overwritten; only a crash during the write itself can leave
// a mix, and the caller then keeps the complete new content beside it.
InPlace overwriteInPlace(const std::filesystem::path& target, std::string_view bytes, DWORD* code) {
    HANDLE h = ::CreateFileW(target.c_str(), GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        *code = ::GetLastError();
        return InPlace::Untouched;
    }
    InPlace result = InPlace::Untouched;
    LARGE_INTEGER oldSize{};
    LARGE_INTEGER newSize{};
    newSize.QuadPart = static_cast<LONGLONG>(bytes.size());
    LARGE_INTEGER start{};
    bool ok = ::GetFileSizeEx(h, &oldSize);
    if (ok && newSize.QuadPart > oldSize.QuadPart)
        ok = ::SetFilePointerEx(h, newSize, nullptr, FILE_BEGIN) && ::SetEndOfFile(h);
    if (ok) {
        result = InPlace::Torn;
        ok = ::SetFilePointerEx(h, start, nullptr, FILE_BEGIN) && writeAll(h, bytes) &&
             ::SetFilePointerEx(h, newSize, nullptr, FILE_BEGIN) && ::SetEndOfFile(h) && ::FlushFileBuffers(h);
        if (ok) result = InPlace::Done;
    }
    if (!ok) *code = ::GetLastError();
    ::CloseHandle(h);
    return result;
}

std::int64_t fileTimeToUnixNs(const FILETIME& ft) {
    // FILETIME counts 100 ns steps since 1601-01-01.
    const std::int64_t ticks =
        static_cast<std::int64_t>((static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
    constexpr std::int64_t kTicks1601To1970 = 116444736000000000LL;
    return (ticks - kTicks1601To1970) * 100;
}

SYSTEMTIME toSystemTime(const LocalTime& t) {
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(t.year);
    st.wMonth = static_cast<WORD>(t.month);
    st.wDay = static_cast<WORD>(t.day);
    st.wDayOfWeek = static_cast<WORD>(t.weekday);
    st.wHour = static_cast<WORD>(t.hour);
    st.wMinute = static_cast<WORD>(t.minute);
    st.wSecond = static_cast<WORD>(t.second);
    st.wMilliseconds = static_cast<WORD>(t.millisecond);
    return st;
}

}  // namespace

std::optional<std::string> cp932ToUtf8(std::string_view bytes) {
    auto wide = toWide(kCodePage932, bytes);
    if (!wide) return std::nullopt;
    for (wchar_t c : *wide)
        if (strayByteCodePoint(c)) return std::nullopt;
    return toUtf8(*wide);
}

std::optional<std::string> utf8ToCp932(std::string_view text) {
    auto wide = toWide(CP_UTF8, text);
    if (!wide) return std::nullopt;
    if (wide->empty()) return std::string();
    for (wchar_t& c : *wide) {
        if (strayByteCodePoint(c)) return std::nullopt;
        for (const Fold& f : kFolds)
            if (c == f.from) c = f.to;
    }
    const int inLen = static_cast<int>(wide->size());
    BOOL usedDefault = FALSE;
    const int n = ::WideCharToMultiByte(kCodePage932, WC_NO_BEST_FIT_CHARS, wide->data(), inLen, nullptr, 0, nullptr,
                                        &usedDefault);
    if (n <= 0 || usedDefault) return std::nullopt;
    std::string out(static_cast<std::size_t>(n), '\0');
    if (::WideCharToMultiByte(kCodePage932, WC_NO_BEST_FIT_CHARS, wide->data(), inLen, out.data(), n, nullptr,
                              &usedDefault) != n ||
        usedDefault)
        return std::nullopt;
    // Nothing may have been dropped or replaced on the way: reading the bytes
    // back must give the same characters.
    auto back = toWide(kCodePage932, out);
    if (!back || *back != *wide) return std::nullopt;
    return out;
}

bool replaceFileDurably(const std::filesystem::path& target, std::string_view bytes, std::string* error) {
    std::filesystem::path tmp = target;
    tmp += L".new";
    HANDLE h = ::CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        if (error) *error = errorText("cannot create", tmp, ::GetLastError());
        return false;
    }
    if (!writeAll(h, bytes) || !::FlushFileBuffers(h)) {
        const DWORD code = ::GetLastError();
        ::CloseHandle(h);
        ::DeleteFileW(tmp.c_str());
        if (error) *error = errorText("cannot write", tmp, code);
        return false;
    }
    ::CloseHandle(h);

    DWORD code = renameOver(tmp, target);
    if (code == ERROR_SUCCESS) return true;
    if (isSharingRefusal(code)) {
        DWORD inPlaceCode = ERROR_SUCCESS;
        switch (overwriteInPlace(target, bytes, &inPlaceCode)) {
            case InPlace::Done:
                ::DeleteFileW(tmp.c_str());
                return true;
            case InPlace::Torn:
                if (error)
                    *error = errorText("cannot replace", target, inPlaceCode) + "; the new content is in " +
                             pathText(tmp);
                return false;
            case InPlace::Untouched:
                code = inPlaceCode;
                break;
        }
    }
    ::DeleteFileW(tmp.c_str());
    if (error) *error = errorText("cannot replace", target, code);
    return false;
}

std::optional<std::string> readWholeFile(const std::filesystem::path& file, bool* missing) {
    if (missing) *missing = false;
    // Every share flag: a reader here never stands in a writer's way.
    HANDLE h = ::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD code = ::GetLastError();
        if (missing) *missing = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
        return std::nullopt;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileType(h) != FILE_TYPE_DISK || !::GetFileInformationByHandle(h, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        ::CloseHandle(h);
        return std::nullopt;
    }
    std::string out;
    out.reserve((static_cast<std::size_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
    char buf[65536];
    for (;;) {
        DWORD n = 0;
        if (!::ReadFile(h, buf, sizeof buf, &n, nullptr)) {
            ::CloseHandle(h);
            return std::nullopt;
        }
        if (n == 0) break;
        out.append(buf, n);
    }
    ::CloseHandle(h);
    return out;
}

std::optional<FileStamp> fileStamp(const std::filesystem::path& file) {
    HANDLE h = ::CreateFileW(file.c_str(), FILE_READ_ATTRIBUTES,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool ok = ::GetFileInformationByHandle(h, &info);
    ::CloseHandle(h);
    if (!ok) return std::nullopt;
    FileStamp stamp;
    stamp.identity = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    stamp.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    stamp.modifiedNs = fileTimeToUnixNs(info.ftLastWriteTime);
    return stamp;
}

FileLock::FileLock(const std::filesystem::path& lockFile) {
    HANDLE h = ::CreateFileW(lockFile.c_str(), GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    // One byte is the whole lock; a synchronous handle makes this wait.
    OVERLAPPED at{};
    if (!::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at)) {
        ::CloseHandle(h);
        return;
    }
    handle_ = reinterpret_cast<std::intptr_t>(h);
}

FileLock::~FileLock() {
    if (handle_ == invalidHandle) return;
    HANDLE h = reinterpret_cast<HANDLE>(handle_);
    OVERLAPPED at{};
    ::UnlockFileEx(h, 0, 1, 0, &at);
    ::CloseHandle(h);
}

SharedLibrary::~SharedLibrary() {
    if (handle_) ::FreeLibrary(static_cast<HMODULE>(handle_));
}

bool SharedLibrary::load(const std::filesystem::path& file, std::string* error) {
    if (handle_) return true;
    // A bare name would be searched for (working directory included): only
    // ever load a full path.
    std::error_code ec;
    const std::filesystem::path full = file.is_absolute() ? file : std::filesystem::absolute(file, ec);
    if (ec) {
        if (error) *error = "cannot load " + pathText(file) + ": " + ec.message();
        return false;
    }
    // No "cannot find" box on the screen; the caller reports the failure.
    DWORD oldMode = 0;
    const bool modeSet = ::SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &oldMode);
    // The library's own imports (winscard) from its folder and System32 only.
    HMODULE m = ::LoadLibraryExW(full.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    DWORD code = m ? ERROR_SUCCESS : ::GetLastError();
    if (!m && code == ERROR_INVALID_PARAMETER) {
        // Windows 7 without KB2533623 knows no LOAD_LIBRARY_SEARCH_* flags.
        m = ::LoadLibraryExW(full.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        code = m ? ERROR_SUCCESS : ::GetLastError();
    }
    if (modeSet) ::SetThreadErrorMode(oldMode, nullptr);
    handle_ = m;
    if (!m && error) *error = errorText("cannot load", full, code);
    return m != nullptr;
}

void* SharedLibrary::symbol(const char* name) const {
    if (!handle_) return nullptr;
    FARPROC fn = ::GetProcAddress(static_cast<HMODULE>(handle_), name);
    void* p = nullptr;
    static_assert(sizeof p == sizeof fn);
    std::memcpy(&p, &fn, sizeof p);
    return p;
}

std::string sharedLibraryFileName(std::string_view baseName) { return std::string(baseName) + ".dll"; }

std::filesystem::path executableDir() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return std::filesystem::current_path();
        if (n < buffer.size()) {
            buffer.resize(n);
            return std::filesystem::path(buffer).parent_path();
        }
        buffer.resize(buffer.size() * 2);  // truncated: a long path
    }
}

LocalTime localNow() {
    SYSTEMTIME st{};
    ::GetLocalTime(&st);
    LocalTime t;
    t.year = st.wYear;
    t.month = st.wMonth;
    t.day = st.wDay;
    t.weekday = st.wDayOfWeek;
    t.hour = st.wHour;
    t.minute = st.wMinute;
    t.second = st.wSecond;
    t.millisecond = st.wMilliseconds;
    return t;
}

std::uint32_t millisecondCounter() { return ::timeGetTime(); }

// The user's regional settings, as the clock of the board PC always showed
// them; a time the system refuses falls back to the POSIX side's form.
std::string regionalTimeText(const LocalTime& t) {
    const SYSTEMTIME st = toSystemTime(t);
    wchar_t buf[128];
    const int n = ::GetTimeFormatEx(LOCALE_NAME_USER_DEFAULT, 0, &st, nullptr, buf, 128);
    if (n > 1) return toUtf8(std::wstring_view(buf, static_cast<std::size_t>(n - 1)));
    char text[32];
    std::snprintf(text, sizeof text, "%d:%02d:%02d", t.hour, t.minute, t.second);
    return text;
}

std::string regionalDateText(const LocalTime& t) {
    const SYSTEMTIME st = toSystemTime(t);
    wchar_t buf[128];
    const int n = ::GetDateFormatEx(LOCALE_NAME_USER_DEFAULT, DATE_SHORTDATE, &st, nullptr, buf, 128, nullptr);
    if (n > 1) return toUtf8(std::wstring_view(buf, static_cast<std::size_t>(n - 1)));
    char text[32];
    std::snprintf(text, sizeof text, "%04d/%02d/%02d", t.year, t.month, t.day);
    return text;
}

}  // namespace plat
