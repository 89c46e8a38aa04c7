// The weather show: the player opens the content, takes two chords and is
// closed again, while the board keeps handling its events in the waits.
#include <filesystem>
#include <string>
#include <system_error>

#include "board/core/board.h"

namespace board {
namespace {

constexpr const char* kPlayerTitle = "Macromedia Flash Player 7";

// Without a window manager a new window does not get the keyboard focus by
// itself, and the chord would go to the board: give the player the focus
// first when it is there; otherwise the chord goes wherever the focus is.
// True when the player's window was there.
bool chordToPlayer(Desktop& desktop, const std::string& key) {
    const Desktop::WindowId player = desktop.findWindow(kPlayerTitle);
    if (player) desktop.activate(player);
    desktop.sendCtrlChord(key);
    return player != 0;
}

}  // namespace

void Board::RunWeatherShow() {
    showRunning = 1;
    Desktop& desktop = ports().desktop;

    // The opener runs elsewhere, so it gets a path that needs no working folder.
    std::filesystem::path content = workDir() / "tenkimulti" / "0124.swf";
    std::error_code ec;
    if (auto absolute = std::filesystem::absolute(content, ec); !ec) content = absolute;
    std::string error;
    const bool opened = desktop.openWithShell(content.string(), &error);
    if (!opened) ports().log.warn("天気ショーを開けません: " + (error.empty() ? content.string() : error));

    Delay(3000);
    bool playerSeen = chordToPlayer(desktop, "f");
    Delay(3000);
    playerSeen = chordToPlayer(desktop, "Return") || playerSeen;
    Delay(10000);
    if (const Desktop::WindowId player = desktop.findWindow(kPlayerTitle)) {
        desktop.closeWindow(player);
        playerSeen = true;
    }
    // Opened, yet no window with the player's title ever came: the opener
    // chose another program, or the player is missing.
    if (opened && !playerSeen)
        ports().log.warn(std::string("天気ショー: 「") + kPlayerTitle + "」の窓が見つかりません");

    // The player had the focus, and may still be there: "z" and "0" must
    // keep reaching the key sink. The toolkit's own request alone can lose
    // against the newer focus change made for the player.
    desktop.restoreFocus();
    ports().window.focusKeySink();
    showRunning = 0;
}

}  // namespace board
