// HTTP for the camera snapshot, on Qt Network.
#pragma once

#include "board/core/ports.h"

namespace board {

class QtHttpClient final : public HttpClient {
public:
    HttpResult get(const std::string& url) override;
};

}  // namespace board
