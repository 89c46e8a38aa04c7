#include "board/gui/lazy_http.h"

#include <QString>

namespace board {

LazyHttpClient::LazyHttpClient(std::filesystem::path folder, std::chrono::milliseconds connectTimeout,
                               std::chrono::milliseconds transferTimeout)
    : folder_(std::move(folder)), connectTimeout_(connectTimeout), transferTimeout_(transferTimeout) {
    module_.setLoadHints(QLibrary::PreventUnloadHint);
}

LazyHttpClient::~LazyHttpClient() = default;

HttpResult LazyHttpClient::get(const std::string& url) {
    if (!client_) {
        const QString file = QString::fromStdString((folder_ / kHttpModuleName).string());
        module_.setFileName(file);
        auto entry = reinterpret_cast<HttpModuleEntry>(module_.resolve(kHttpModuleEntry));
        if (!entry) {
            HttpResult failed;
            failed.error = "the network module cannot be loaded: " + module_.errorString().toStdString();
            return failed;
        }
        client_.reset(entry(connectTimeout_.count(), transferTimeout_.count()));
    }
    return client_->get(url);
}

}  // namespace board
