// Camera snapshot and its status page.
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "board/core/board.h"
#include "board/publish/publish.h"

namespace board {
namespace {

void replaceAll(std::string& text, std::string_view what, std::string_view with) {
    if (what.empty()) return;
    for (std::size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + with.size()))
        text.replace(pos, what.size(), with);
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string snapshotStamp(const plat::LocalTime& t) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d_%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
    return buf;
}

bool isSnapshotStamp(std::string_view stamp) {
    if (stamp.size() != 15 || stamp[8] != '_') return false;
    for (std::size_t i = 0; i < stamp.size(); ++i)
        if (i != 8 && !isDigit(stamp[i])) return false;
    return true;
}

std::string cameraPlainUrl(std::string_view host) {
    return "http://" + std::string(host) + std::string(kCameraPath);
}

std::string cameraAccountUrl(std::string_view host) {
    return "http://" + std::string(kCameraUser) + ":" + std::string(kCameraPassword) + "@" + std::string(host) +
           std::string(kCameraPath);
}

std::string withoutCameraAccount(std::string text) {
    replaceAll(text, std::string(kCameraUser) + ":" + std::string(kCameraPassword) + "@", "");
    replaceAll(text, kCameraPassword, "***");
    replaceAll(text, kCameraUser, "***");
    return text;
}

void Board::CaptureSnapshot() {
    // Measured across midnight, so a hold set at 23:59 still lapses.
    if (secondsSince(snapshotHoldTime) > 30) snapshotHold = 0;
    if (snapshotHold != 0) return;

    // One reading names the picture, its folder and its page, even when the
    // picture itself is taken after midnight.
    const std::string stamp = snapshotStamp(ports_.clock.localTime());
    Delay(1000);

    pictureDateFolder = stamp.substr(0, 8);
    const std::filesystem::path dayFolder = workDir() / kPictureRoot / pictureDateFolder;
    std::error_code ec;
    std::filesystem::create_directories(dayFolder, ec);  // WebPictures/ too, when missing
    const bool folderReady = std::filesystem::is_directory(dayFolder, ec);
    if (!folderReady) {
        ports_.log.warn("写真のフォルダを作れません: " + dayFolder.string());
    } else {
        const std::string plainUrl = cameraPlainUrl(ports_.cameraHost);
        const HttpResult r = ports_.http.get(cameraAccountUrl(ports_.cameraHost));
        if (!r.ok) {
            ports_.log.warn("カメラの写真を取得できません (" + withoutCameraAccount(plainUrl) +
                            "): " + withoutCameraAccount(r.error));
        } else {
            // Written aside and renamed, so no half picture ever bears the name.
            std::string error;
            if (!plat::replaceFileDurably(dayFolder / (stamp + ".jpg"), r.body, &error))
                ports_.log.warn("写真を保存できません: " + error);
        }
    }

    ports_.pump.processPending();
    WriteStatusPage(stamp);
}

void Board::WriteStatusPage(const std::string& stamp) {
    const plat::LocalTime now = ports_.clock.localTime();
    if (!isSnapshotStamp(stamp)) {
        ports_.log.warn("状況ページの名前が不正です: " + stamp);
        return;
    }
    std::string error;
    const auto rosterBytes = roster_.read(&error);
    if (!rosterBytes) {
        // A page without the members would misreport the room.
        ports_.log.warn("名簿ファイルを読めないので状況ページを書きません: " + error);
        return;
    }
    // The page goes beside its own picture: the stamp's date, not the
    // folder of a later snapshot that ran while this one waited.
    const std::filesystem::path folder = workDir() / kPictureRoot / stamp.substr(0, 8);
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (!plat::replaceFileDurably(folder / (stamp + ".html"), buildStatusPage(*rosterBytes, stamp, now), &error))
        ports_.log.warn("状況ページを書けません: " + error);
}

}  // namespace board
