// Camera snapshot naming and the HTML status page, without any toolkit.
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace board {

// Below the working directory; one folder per day inside it.
inline constexpr std::string_view kPictureRoot = "WebPictures";
inline constexpr std::string_view kCameraPath = "/axis-cgi/jpg/image.cgi";
inline constexpr std::string_view kCameraUser = "vorklem";
inline constexpr std::string_view kCameraPassword = "vorklem";

// yyyymmdd_hhmmss; its first eight characters name the day folder.
std::string snapshotStamp(const plat::LocalTime& t);
// Exactly eight digits, "_", six digits: nothing else may become a file name.
bool isSnapshotStamp(std::string_view stamp);

// The URL for messages, and the one that carries the camera account.
std::string cameraPlainUrl(std::string_view host);
std::string cameraAccountUrl(std::string_view host);
// `text` with the camera account taken out, for anything that is shown or logged.
std::string withoutCameraAccount(std::string text);

// &, <, >, " as entities. Works on CP932 bytes: none of the four can be the
// second byte of a double-byte character, so no character is split.
std::string escapeHtml(std::string_view bytes);

// The page for `stamp` from the roster file's bytes, as the page file's
// CP932 bytes with CR LF line ends. `now` is the update time in the header.
// The roster is read as a stream of at most 101 fields, so the page shows at
// most the first ten complete records; later ones, and a partial record at
// the end, are left out, as the board's ten rows leave them out.
std::string buildStatusPage(std::string_view rosterBytes, std::string_view stamp, const plat::LocalTime& now);

}  // namespace board
