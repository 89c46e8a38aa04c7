#include "board/gui/qt_http.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

namespace board {
namespace {

// A camera picture is a few hundred kilobytes; anything near this is not one.
constexpr qint64 kMaxBody = 64 * 1024 * 1024;

// Qt's own error texts may quote the URL, account and all.
QString withoutAccount(QString text, const QUrl& url) {
    const QUrl bare = url.adjusted(QUrl::RemoveUserInfo);
    text.replace(url.toString(), bare.toString());
    text.replace(QString::fromUtf8(url.toEncoded()), bare.toString());
    if (!url.password().isEmpty()) text.replace(url.password(), QStringLiteral("***"));
    if (!url.userName().isEmpty()) text.replace(url.userName(), QStringLiteral("***"));
    return text;
}

std::string seconds(std::chrono::milliseconds ms) {
    return QString::number(ms.count() / 1000.0, 'g', 3).toStdString() + " s";
}

}  // namespace

QtHttpClient::QtHttpClient(std::chrono::milliseconds connectTimeout, std::chrono::milliseconds transferTimeout)
    : connectTimeout_(connectTimeout), transferTimeout_(transferTimeout) {}

QtHttpClient::~QtHttpClient() = default;

HttpResult QtHttpClient::get(const std::string& url) {
    HttpResult result;
    const QUrl target(QString::fromStdString(url), QUrl::StrictMode);
    if (!target.isValid() || (target.scheme() != QLatin1String("http") && target.scheme() != QLatin1String("https"))) {
        result.error = "invalid URL";
        return result;
    }
    if (!manager_) manager_ = std::make_unique<QNetworkAccessManager>();

    QNetworkRequest request(target);
    // A fresh picture every time: no local cache, and none on the way.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setRawHeader("Cache-Control", "no-cache");
    request.setRawHeader("Pragma", "no-cache");
    // Qt's own timeout only catches silence; the timer below bounds the whole.
    request.setTransferTimeout(static_cast<int>(transferTimeout_.count()));

    enum class Stop { None, Connect, Transfer, TooLarge };
    Stop stop = Stop::None;
    QEventLoop loop;
    QTimer connectTimer, transferTimer;
    connectTimer.setSingleShot(true);
    transferTimer.setSingleShot(true);

    QNetworkReply* reply = manager_->get(request);
    auto abortFor = [&](Stop why) {
        if (stop == Stop::None) stop = why;
        reply->abort();
    };
    QObject::connect(&connectTimer, &QTimer::timeout, reply, [&] { abortFor(Stop::Connect); });
    QObject::connect(&transferTimer, &QTimer::timeout, reply, [&] { abortFor(Stop::Transfer); });
    // The request on the wire means the connection stands.
    QObject::connect(reply, &QNetworkReply::requestSent, &connectTimer, &QTimer::stop);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &connectTimer, &QTimer::stop);
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [&](qint64 received, qint64) {
        if (received > kMaxBody) abortFor(Stop::TooLarge);
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);

    connectTimer.start(static_cast<int>(connectTimeout_.count()));
    transferTimer.start(static_cast<int>(transferTimeout_.count()));
    // Every event of the board runs meanwhile, a nested snapshot included.
    if (!reply->isFinished()) loop.exec();
    connectTimer.stop();
    transferTimer.stop();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    result.status = status.isValid() ? status.toInt() : 0;
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    // An aborted reply is closed: there is nothing to read then.
    const QByteArray body = reply->isOpen() ? reply->readAll() : QByteArray();

    switch (stop) {
        case Stop::Connect: result.error = "no connection within " + seconds(connectTimeout_); break;
        case Stop::Transfer: result.error = "no complete answer within " + seconds(transferTimeout_); break;
        case Stop::TooLarge: result.error = "answer larger than " + std::to_string(kMaxBody) + " bytes"; break;
        case Stop::None:
            if (reply->error() == QNetworkReply::OperationCanceledError) {
                result.error = "no data for " + seconds(transferTimeout_);
            } else if (reply->error() != QNetworkReply::NoError) {
                result.error = withoutAccount(reply->errorString(), target).toStdString();
                if (result.status) result.error += " (HTTP " + std::to_string(result.status) + ")";
            } else if (result.status != 200) {
                result.error = "HTTP " + std::to_string(result.status);
            } else if (length.isValid() && length.toLongLong() != body.size()) {
                result.error = "incomplete answer: " + std::to_string(body.size()) + " of " +
                               std::to_string(length.toLongLong()) + " bytes";
            } else {
                result.ok = true;
            }
            break;
    }
    if (result.ok) result.body.assign(body.constData(), static_cast<std::size_t>(body.size()));
    delete reply;
    return result;
}

}  // namespace board
