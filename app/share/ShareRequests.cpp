#include "ShareRequests.h"

#include "ShareServiceCode.h"

#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace ShareRequests {
namespace {

const char* const CutOffProperty = "brivaneShareCutOff";
const char* const MaxBytesProperty = "brivaneShareMaxBytes";

// One query value, percent-encoded but for the unreserved characters: a "&",
// "#", "%", "+" or "=" in a token or key stays part of the value instead of
// ending it, starting a fragment or being read as another character.
QString queryValue(const QString& value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QUrl serviceUrl(const ShareEndpoint& endpoint, const QString& pathAndQuery)
{
    if (!endpoint.isUsable())
        return QUrl();
    // The query is encoded already; TolerantMode encodes what the base
    // address from the settings may hold that cannot stand in an address.
    const QUrl url(endpoint.baseUrl() + pathAndQuery, QUrl::TolerantMode);
    return ShareEndpoint::isAcceptedAddress(url) ? url : QUrl();
}

} // namespace

QUrl loginPageUrl(const ShareEndpoint& endpoint, int tab)
{
    const char* word = sharePathWordForCode(shareServiceCodeForTab(tab));
    if (!word)
        return QUrl();
    return serviceUrl(endpoint,
        QStringLiteral("/index.php/getlogin/%1?AuthKey=%2&Rand=%3")
            .arg(QLatin1String(word), queryValue(endpoint.authKey()), QString::number(RandValue)));
}

QUrl albumListUrl(const ShareEndpoint& endpoint, int tab, const QString& token)
{
    switch (shareServiceCodeForTab(tab)) {
    case ShareFlickr:
        return serviceUrl(endpoint,
            QStringLiteral("/index.php/getalbums/flickr?AuthKey=%1&Rand=%2&AccessToken=%3")
                .arg(queryValue(endpoint.authKey()), QString::number(RandValue), queryValue(token)));
    case ShareFacebook:
        return serviceUrl(endpoint,
            QStringLiteral("/index.php/getalbums/facebook?AuthKey=%1&AccessToken=%2")
                .arg(queryValue(endpoint.authKey()), queryValue(token)));
    default:
        return QUrl();
    }
}

QNetworkReply* get(QNetworkAccessManager& manager, const QUrl& url, const ShareTransferLimits& limits)
{
    if (!ShareEndpoint::isAcceptedAddress(url))
        return nullptr;
    QNetworkProxyFactory::setUseSystemConfiguration(true);
    QNetworkRequest request(url);
    request.setTransferTimeout(limits.getTransferTimeoutMs);
    QNetworkReply* reply = manager.get(request);
    const qint64 maxBytes = limits.maxReplyBytes;
    reply->setProperty(MaxBytesProperty, maxBytes);
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, maxBytes](qint64 received, qint64) {
        if (received > maxBytes && !reply->property(CutOffProperty).toBool()) {
            reply->setProperty(CutOffProperty, true);
            reply->abort();
        }
    });
    return reply;
}

QByteArray body(QNetworkReply* reply)
{
    if (!reply || reply->property(CutOffProperty).toBool())
        return QByteArray();
    switch (reply->error()) {
    case QNetworkReply::NoError:
        break;
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::SslHandshakeFailedError:
        return QByteArray();
    default:
        // An HTTP error status still carries the server's body, which is
        // handled like any other answer.
        break;
    }
    const QVariant maxBytes = reply->property(MaxBytesProperty);
    if (maxBytes.isValid() && reply->bytesAvailable() > maxBytes.toLongLong())
        return QByteArray();
    return reply->readAll();
}

} // namespace ShareRequests
