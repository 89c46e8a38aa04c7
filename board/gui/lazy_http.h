// HTTP for the camera snapshot, loaded at the first snapshot: Qt Network and
// what it pulls in (Kerberos, proxy support, ~1 MiB resident) stay out of a
// board that runs all day and may never take one.
#pragma once

#include <QLibrary>
#include <chrono>
#include <filesystem>
#include <memory>

#include "board/core/ports.h"

namespace board {

// The network module's entry: a new client with the two bounds in ms.
inline constexpr const char* kHttpModuleName = "roomboard_http";
inline constexpr const char* kHttpModuleEntry = "roomboard_http_client_new";
using HttpModuleEntry = HttpClient* (*)(long long connectMs, long long transferMs);

class LazyHttpClient final : public HttpClient {
public:
    // `folder` holds the module (the program's own folder).
    explicit LazyHttpClient(std::filesystem::path folder,
                            std::chrono::milliseconds connectTimeout = std::chrono::seconds(5),
                            std::chrono::milliseconds transferTimeout = std::chrono::seconds(15));
    ~LazyHttpClient() override;

    // A module that cannot be loaded fails this get with the reason, and is
    // tried again at the next.
    HttpResult get(const std::string& url) override;

private:
    std::filesystem::path folder_;
    std::chrono::milliseconds connectTimeout_, transferTimeout_;
    // Never unloaded: Qt Network leaves hooks in Qt Core that must not
    // outlive its code.
    QLibrary module_;
    std::unique_ptr<HttpClient> client_;
};

}  // namespace board
