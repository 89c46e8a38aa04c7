#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "child_process.h"

namespace testproc {
namespace {

// One argument as the C runtime splits a command line: quotes around it,
// backslashes doubled only where a quote follows them.
std::wstring quoted(const std::wstring& arg) {
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(2 * backslashes, L'\\');
    return out + L"\"";
}

}  // namespace

std::unique_ptr<Child> Child::start(const std::filesystem::path& exe, const std::vector<std::string>& args,
                                    const std::filesystem::path& workDir, std::string* error) {
    std::wstring commandLine = quoted(exe.native());
    for (const auto& a : args) commandLine += L" " + quoted(std::wstring(a.begin(), a.end()));
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!::CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, workDir.c_str(), &si,
                          &pi)) {
        if (error) *error = "CreateProcess failed (error " + std::to_string(::GetLastError()) + ")";
        return nullptr;
    }
    ::CloseHandle(pi.hThread);
    std::unique_ptr<Child> child(new Child);
    child->handle_ = reinterpret_cast<std::intptr_t>(pi.hProcess);
    return child;
}

Child::~Child() {
    if (!exitCode_) kill();
    ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

std::optional<int> Child::waitFor(std::uint32_t ms) {
    if (exitCode_) return exitCode_;
    HANDLE h = reinterpret_cast<HANDLE>(handle_);
    if (::WaitForSingleObject(h, ms) != WAIT_OBJECT_0) return std::nullopt;
    DWORD code = 0;
    exitCode_ = ::GetExitCodeProcess(h, &code) ? static_cast<int>(code) : -1;
    return exitCode_;
}

void Child::kill() {
    if (exitCode_) return;
    HANDLE h = reinterpret_cast<HANDLE>(handle_);
    ::TerminateProcess(h, 137);
    ::WaitForSingleObject(h, INFINITE);
    exitCode_ = 137;
}

}  // namespace testproc
