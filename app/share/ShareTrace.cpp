/*
 * Turns what libcurl reports during a transfer into printable lines and writes them to standard
 * error. callback hands each report to lines, which branches on its type: notes are redacted,
 * request headers are sorted by name, and reply headers are cut down to a status. The one member
 * that changes between calls is m_replyStarts, so an object needs the reports of its transfer in
 * the order libcurl makes them.
 */
#include "ShareTrace.h"

#include "ShareRedaction.h"

#include <QList>

#include <cstdio>

namespace {

// The request headers libcurl writes from the upload's own settings (the
// address, the form, the expectation of "100 Continue"): nothing secret.
const char* const ShownRequestHeaders[] = { "host", "user-agent", "accept", "accept-encoding", "content-type",
    "content-length", "expect", "transfer-encoding", "connection" };

// Takes off the whole run of line ends: "Host: a\r\n" and the "Host: a\r" left by a split at '\n'
// both give "Host: a".
QByteArray withoutLineEnd(QByteArray line)
{
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return line;
}

bool isDigits(const QByteArray& text)
{
    // Refusing empty text makes statusOf reject "HTTP/" and "HTTP/1.", whose split leaves an empty
    // number.
    if (text.isEmpty())
        return false;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// "HTTP/<version> <code>" of a status line, without the reason phrase (a
// text the service chooses); empty when the line is no status line.
QByteArray statusOf(const QByteArray& line)
{
    // simplified() also trims the end, so "HTTP/2 200 " without a reason phrase still gives
    // exactly two words.
    const QList<QByteArray> words = line.simplified().split(' ');
    if (words.size() < 2 || !words[0].startsWith("HTTP/") || words[1].size() != 3 || !isDigits(words[1]))
        return QByteArray();
    for (const QByteArray& number : words[0].mid(5).split('.')) {
        if (!isDigits(number))
            return QByteArray();
    }
    return words[0] + ' ' + words[1];
}

// A header name: the characters of an HTTP token.
bool isHeaderName(const QByteArray& name)
{
    static const QByteArray others = "!#$%&'*+-.^_`|~";
    // lines passes an empty name for a line without a usable colon; it must not count as a header.
    if (name.isEmpty())
        return false;
    for (char c : name) {
        const bool letterOrDigit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!letterOrDigit && !others.contains(c))
            return false;
    }
    return true;
}

bool isShownRequestHeader(const QByteArray& name)
{
    // Header names ignore case, so the name is lowered and the table entries must stay in lower
    // case.
    const QByteArray lower = name.toLower();
    for (const char* shown : ShownRequestHeaders) {
        if (lower == shown)
            return true;
    }
    return false;
}

} // namespace

ShareTrace::ShareTrace(const QString& printedToken, const QString& key)
    : m_token(printedToken)
    , m_key(key)
{
}

QByteArray ShareTrace::redacted(const QByteArray& text) const
{
    return ShareRedaction::redactSecrets(text, m_token, m_key);
}

QByteArray ShareTrace::lines(curl_infotype type, const QByteArray& data)
{
    QByteArray out;
    switch (type) {
    case CURLINFO_TEXT:
        // Redaction gets the whole text before it is split into lines.
        for (const QByteArray& line : redacted(data).split('\n')) {
            const QByteArray text = withoutLineEnd(line);
            if (!text.isEmpty())
                out += "* " + text + '\n';
        }
        break;
    case CURLINFO_HEADER_OUT: {
        // The whole request head at once: its request line, then headers.
        bool requestLine = true;
        for (const QByteArray& raw : data.split('\n')) {
            const QByteArray line = withoutLineEnd(raw);
            if (line.isEmpty())
                continue;
            if (requestLine) {
                out += "> " + redacted(line) + '\n';
                requestLine = false;
                continue;
            }
            // No colon (-1) and a colon in first place (0) both give an empty name, so such a line
            // is replaced as a whole.
            const int colon = line.indexOf(':');
            const QByteArray name = colon > 0 ? line.left(colon) : QByteArray();
            if (isHeaderName(name) && isShownRequestHeader(name))
                out += "> " + redacted(line) + '\n';
            else if (isHeaderName(name))
                out += "> " + name + ": (left out)\n";
            else
                out += "> (a line left out)\n";
        }
        break;
    }
    case CURLINFO_HEADER_IN: {
        // One line at a time; a blank line ends a reply head.
        const QByteArray line = withoutLineEnd(data);
        // For "HTTP/1.1 100 Continue", blank, "HTTP/1.1 200 OK", "Server: x", blank, the output is
        // "< HTTP/1.1 100" and "< HTTP/1.1 200".
        if (line.isEmpty()) {
            m_replyStarts = true;
        } else if (m_replyStarts) {
            // Cleared even when the line is no status line, so the rest of that head stays out
            // too.
            m_replyStarts = false;
            const QByteArray status = statusOf(line);
            if (!status.isEmpty())
                out += "< " + status + '\n';
        }
        break;
    }
    default:
        break;
    }
    return out;
}

int ShareTrace::callback(CURL*, curl_infotype type, char* data, size_t size, void* trace)
{
    // The length bounds the copy, because libcurl does not end the data with a NUL.
    const QByteArray text = static_cast<ShareTrace*>(trace)->lines(type, QByteArray(data, int(size)));
    if (!text.isEmpty())
        std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
    return 0;
}
