// The weather show's desktop on the board PC: the shell opens the content in
// the standalone player, SendInput types the chords, the player's window is
// found by its title and closed like any window.
#include <windows.h>
#include <shellapi.h>

#include <string>

#include "board/weather/desktop.h"

namespace board {
namespace {

HWND handleOf(Desktop::WindowId window) { return reinterpret_cast<HWND>(window); }

class Win32Desktop final : public Desktop {
public:
    bool openWithShell(const std::string& file, std::string* error) override {
        // The player's file name goes in the working-folder argument, as the
        // board always did; the file association picks the program.
        const HINSTANCE result =
            ShellExecuteA(nullptr, "open", file.c_str(), "", "SAFlashPlayer.exe", SW_SHOWMAXIMIZED);
        const auto code = reinterpret_cast<INT_PTR>(result);
        if (code > 32) return true;
        if (error) *error = "ShellExecute failed (" + std::to_string(code) + "): " + file;
        return false;
    }

    void sendCtrlChord(const std::string& key) override {
        WORD vk = 0;
        if (key == "Return") {
            vk = VK_RETURN;
        } else if (key.size() == 1) {
            const SHORT scan = VkKeyScanA(key[0]);
            if (scan != -1) vk = LOBYTE(scan);
        }
        if (!vk) return;
        INPUT in[4] = {};
        const WORD keys[4] = {VK_CONTROL, vk, vk, VK_CONTROL};
        for (int i = 0; i < 4; ++i) {
            in[i].type = INPUT_KEYBOARD;
            in[i].ki.wVk = keys[i];
            in[i].ki.dwFlags = i < 2 ? 0 : KEYEVENTF_KEYUP;
        }
        SendInput(4, in, sizeof(INPUT));
    }

    WindowId findWindow(const std::string& exactTitle) override {
        return reinterpret_cast<WindowId>(FindWindowA(nullptr, exactTitle.c_str()));
    }

    void activate(WindowId window) override {
        if (!window) return;
        if (!returnFocusTo_) {
            const HWND now = GetForegroundWindow();
            if (now != handleOf(window)) returnFocusTo_ = now;
        }
        SetForegroundWindow(handleOf(window));
    }

    void closeWindow(WindowId window) override {
        if (window) SendMessageA(handleOf(window), WM_CLOSE, 0, 0);
    }

    void restoreFocus() override {
        if (returnFocusTo_ && IsWindow(returnFocusTo_)) SetForegroundWindow(returnFocusTo_);
        returnFocusTo_ = nullptr;
    }

private:
    HWND returnFocusTo_ = nullptr;
};

}  // namespace

std::unique_ptr<Desktop> makeDesktop() { return std::make_unique<Win32Desktop>(); }

}  // namespace board
