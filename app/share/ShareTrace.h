#pragma once

#include <QByteArray>
#include <QString>

#include <curl/curl.h>

// The trace of one upload on the standard error stream, in place of
// libcurl's own verbose printer, without the secrets the upload carries.
// A service can repeat the token or the key in its reply head in any form
// (base64, HTML references, encoded twice, in another case, folded over two
// lines), which no redaction can know, so the trace leaves out every reply
// header and keeps of each reply only its protocol and status code. Of the
// request head it keeps the request line and the headers that libcurl
// writes from the upload's own settings; any other header (one that could
// carry credentials: Authorization, Proxy-Authorization, Cookie...) is
// shown by its name alone. Bodies are left out, as libcurl's printer leaves
// them: the form carries both secrets. libcurl's notes are kept, with the
// token and the key taken out (ShareRedaction). One object per transfer,
// used by the thread that runs it.
class ShareTrace {
public:
    // `printedToken`: the access token in its printed form; `key`: the
    // client key.
    ShareTrace(const QString& printedToken, const QString& key);

    // The lines to show for what libcurl reports (`type`, `data`): each
    // line after libcurl's marker ("* ", "> ", "< ") and a line feed; empty
    // for what is left out.
    QByteArray lines(curl_infotype type, const QByteArray& data);

    // libcurl's debug callback (CURLOPT_DEBUGFUNCTION); `trace` is a
    // ShareTrace (CURLOPT_DEBUGDATA). Writes lines() to standard error.
    static int callback(CURL* handle, curl_infotype type, char* data, size_t size, void* trace);

private:
    QByteArray redacted(const QByteArray& text) const;

    QString m_token;
    QString m_key;
    // The next reply header line begins a reply head (the first, or one
    // after an interim reply such as "100 Continue").
    bool m_replyStarts = true;
};
