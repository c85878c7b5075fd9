/*
 * Decides which addresses the sharing code may use: https anywhere, or http to the local machine.
 * The base address and key are read from settings once, and isServicePage then holds a page's
 * origin against that base under the same rule.
 */
#include "ShareEndpoint.h"

#include "UserSettings.h"

#include <QHostAddress>

namespace {

int defaultPort(const QString& scheme)
{
    return scheme == QLatin1String("https") ? 443 : 80;
}

bool isLoopbackHost(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}

} // namespace

ShareEndpoint::ShareEndpoint(const QString& baseUrl, const QString& authKey)
    : m_baseUrl(baseUrl)
    , m_authKey(authKey)
{
    while (m_baseUrl.endsWith(QLatin1Char('/')))
        m_baseUrl.chop(1);
}

ShareEndpoint ShareEndpoint::fromSettings()
{
    auto settings = UserSettings::open();
    settings->beginGroup(QStringLiteral("veverudarevaro"));
    return ShareEndpoint(
        settings->value(QStringLiteral("sharingApiBaseUrl"), QString::fromLatin1(DefaultBaseUrl)).toString(),
        settings->value(QStringLiteral("sharingAuthKey")).toString());
}

bool ShareEndpoint::isUsable() const
{
    return isAcceptedAddress(QUrl(m_baseUrl, QUrl::StrictMode));
}

bool ShareEndpoint::isAcceptedAddress(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    return scheme == QLatin1String("http") && isLoopbackHost(url.host());
}

bool ShareEndpoint::isServicePage(const QUrl& url) const
{
    const QUrl base(m_baseUrl, QUrl::StrictMode);
    if (!isAcceptedAddress(base) || !isAcceptedAddress(url))
        return false;
    const QString scheme = base.scheme().toLower();
    return url.scheme().toLower() == scheme
        && url.host().compare(base.host(), Qt::CaseInsensitive) == 0
        && url.port(defaultPort(scheme)) == base.port(defaultPort(scheme));
}
