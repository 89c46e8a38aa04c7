// HTTP for the camera snapshot, on Qt Network.
#pragma once

#include <chrono>
#include <memory>

#include "board/core/ports.h"

class QNetworkAccessManager;

namespace board {

// A GET that waits in a nested event loop, so the board's timers, swings
// and keys go on while the camera answers. An account in the URL answers
// the camera's Basic or Digest challenge.
class QtHttpClient final : public HttpClient {
public:
    // `connectTimeout`: until the request is on the wire;
    // `transferTimeout`: for the whole exchange, answer included.
    explicit QtHttpClient(std::chrono::milliseconds connectTimeout = std::chrono::seconds(5),
                          std::chrono::milliseconds transferTimeout = std::chrono::seconds(15));
    ~QtHttpClient() override;

    HttpResult get(const std::string& url) override;

private:
    std::chrono::milliseconds connectTimeout_;
    std::chrono::milliseconds transferTimeout_;
    std::unique_ptr<QNetworkAccessManager> manager_;  // made at the first get
};

}  // namespace board
