#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

// Where the maker's sharing service lives and the program's client key. Both
// come from settings (sharingApiBaseUrl, sharingAuthKey in group
// veverudarevaro); the defaults never reach anything. The key is a secret: it
// is sent to the service and nowhere else, never logged, never shown.
// A value type; copies may be used from any thread.
class ShareEndpoint {
public:
    static constexpr const char* DefaultBaseUrl = "https://sharing.invalid";

    ShareEndpoint() = default;
    ShareEndpoint(const QString& baseUrl, const QString& authKey);
    // The service of the settings store; the defaults where a key is missing.
    static ShareEndpoint fromSettings();

    // The base address with any trailing slash removed.
    const QString& baseUrl() const { return m_baseUrl; }
    const QString& authKey() const { return m_authKey; }

    // True when the base address may carry the key and the tokens: https, or
    // plain http to a loopback host (the tests' stand-in service).
    bool isUsable() const;

    // The https rule for any address the sharing code loads or sends to.
    static bool isAcceptedAddress(const QUrl& url);

    // True when url has the scheme, host and port of the base address: only
    // the service's own pages may end a login.
    bool isServicePage(const QUrl& url) const;

private:
    QString m_baseUrl = QString::fromLatin1(DefaultBaseUrl);
    QString m_authKey;
};
