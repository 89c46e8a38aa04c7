// The network module (see lazy_http.h): the Qt Network client behind one C entry.
#include "board/gui/lazy_http.h"
#include "board/gui/qt_http.h"

#if defined(_WIN32)
#define HTTP_MODULE_EXPORT extern "C" __declspec(dllexport)
#else
#define HTTP_MODULE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

HTTP_MODULE_EXPORT board::HttpClient* roomboard_http_client_new(long long connectMs, long long transferMs) {
    return new board::QtHttpClient(std::chrono::milliseconds(connectMs), std::chrono::milliseconds(transferMs));
}

// The entry keeps the type the loader expects.
[[maybe_unused]] static constexpr board::HttpModuleEntry kEntryType = &roomboard_http_client_new;
