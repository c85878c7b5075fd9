#pragma once

#include "ShareEndpoint.h"
#include "ShareTransferLimits.h"

#include <QByteArray>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

// The two GET calls of the sharing service (where to log in, the user's
// albums), sent through the sharing window's network access manager and
// answered in its thread. GUI thread only, like the manager.
namespace ShareRequests {

// The "Rand" query value the service expects on the requests that carry it.
constexpr int RandValue = 22222;

// GET <base>/index.php/getlogin/<network>?AuthKey=..&Rand=22222 for tab 0
// (Flickr), 1 (Facebook) or 2 (Twitter). Every query value is
// percent-encoded but for its unreserved characters (A-Z a-z 0-9 - . _ ~),
// so that "&", "#", "%", "+", "=", spaces and other letters in it stay its
// own. An empty QUrl for another tab or when the base address may not carry
// the key (see ShareEndpoint).
QUrl loginPageUrl(const ShareEndpoint& endpoint, int tab);

// GET <base>/index.php/getalbums/flickr?AuthKey=..&Rand=22222&AccessToken=..
// or getalbums/facebook?AuthKey=..&AccessToken=.. (no Rand), with the token
// in its printed form (its quotes go out as %22), encoded as above. Twitter
// has no albums: an empty QUrl, as for an endpoint that may not carry the
// key.
QUrl albumListUrl(const ShareEndpoint& endpoint, int tab, const QString& token);

// Sends a GET through manager with the system's proxy configuration and the
// limits: the transfer is aborted after limits.getTransferTimeoutMs without
// data, or once the body grows past limits.maxReplyBytes. nullptr, and
// nothing sent, for an address that ShareEndpoint does not accept. The reply
// arrives through the manager's finished signal as usual.
QNetworkReply* get(QNetworkAccessManager& manager, const QUrl& url, const ShareTransferLimits& limits = {});

// The body of a finished reply from get(): empty when the transfer failed in
// a way that may leave a part of the body (cut off for its size, timed out,
// closed early); otherwise what the server sent, whatever its status.
QByteArray body(QNetworkReply* reply);

} // namespace ShareRequests
