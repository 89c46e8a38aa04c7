#include "board/gui/qt_http.h"

namespace board {

HttpResult QtHttpClient::get(const std::string&) {
    HttpResult r;
    r.error = "not built yet";
    return r;
}

}  // namespace board
