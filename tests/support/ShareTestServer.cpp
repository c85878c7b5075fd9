/*
 * Runs a small HTTP or TLS server on the loopback address in a thread of its own, answers sign-in,
 * album and photo upload requests with replies the test sets, and records each complete request.
 * The worker collects a connection's bytes until headers and body are whole, parses them, then
 * picks the reply by path and shapes it by the current behaviour. Test thread and server thread
 * share one State object and touch it under its lock. In the echo modes the reply repeats the
 * uploaded token and key in many spellings, built by the static helpers that a test can also call
 * to learn what was sent.
 */
#include "ShareTestServer.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>
#include <QHostAddress>
#include <QMetaObject>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>

#include <cstdlib>

namespace {

// Takes one parameter out of a header value by splitting at semicolons. With form-data;
// name="photo"; filename="a.jpg" the name "filename" gives a.jpg without its quotes. Matching from
// the start of the trimmed item keeps "name" from hitting "filename". The result is a null array
// when the parameter is missing.
QByteArray headerParameter(const QByteArray& header, const QByteArray& name)
{
    for (QByteArray item : header.split(';')) {
        item = item.trimmed();
        if (item.startsWith(name + '=')) {
            QByteArray value = item.mid(name.size() + 1);
            if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
                value = value.mid(1, value.size() - 2);
            return value;
        }
    }
    return QByteArray();
}

// Cuts a multipart body into its parts by walking from delimiter to delimiter. For the boundary
// XYZ the delimiter is --XYZ and the end mark --XYZ--. A part without the blank line after its
// headers, or without a delimiter behind it, ends the walk; the parts found before it are still
// returned.
QList<RecordedPart> parseMultipart(const QByteArray& body, const QByteArray& boundary)
{
    QList<RecordedPart> parts;
    const QByteArray delimiter = "--" + boundary;
    int position = body.indexOf(delimiter);
    while (position >= 0) {
        position += delimiter.size();
        if (body.mid(position, 2) == "--")
            break;
        position += 2; // CRLF after the delimiter
        const int headersEnd = body.indexOf("\r\n\r\n", position);
        const int next = body.indexOf("\r\n" + delimiter, position);
        if (headersEnd < 0 || next < 0)
            break;
        RecordedPart part;
        // Splitting at the line feed leaves a carriage return on each line, which trimmed() takes
        // off the value.
        for (const QByteArray& line : body.mid(position, headersEnd - position).split('\n')) {
            const int colon = line.indexOf(':');
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "content-disposition") {
                part.name = headerParameter(value, "name");
                part.fileName = headerParameter(value, "filename");
            } else if (name == "content-type") {
                part.contentType = value;
            }
        }
        // The content begins after the four bytes of the blank line and stops before the CRLF that
        // belongs to the next delimiter, so binary data comes out byte for byte and an empty part
        // gives a length of 0.
        part.body = body.mid(headersEnd + 4, next - headersEnd - 4);
        parts.append(part);
        // Skips only the CRLF, so the position stands on the next delimiter just as it did on the
        // first one.
        position = next + 2;
    }
    return parts;
}

// A JSON string's inside: minimal escapes, or PHP's (also "/" and every
// character beyond ASCII as \uXXXX).
QByteArray jsonEscaped(const QByteArray& utf8, bool php)
{
    QByteArray out;
    const QString text = QString::fromUtf8(utf8);
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const ushort u = c.unicode();
        if (c.isHighSurrogate() && !php && i + 1 < text.size())
            out += text.mid(i++, 2).toUtf8(); // beyond the basic plane, as it stands
        else if (u == '"' || u == '\\')
            out += '\\' + QByteArray(1, char(u));
        else if (u == '/' && php)
            out += "\\/";
        else if (u == '\n')
            out += "\\n";
        else if (u == '\t')
            out += "\\t";
        else if (u < 0x20 || (php && u >= 0x80))
            out += "\\u" + QByteArray::number(u, 16).rightJustified(4, '0');
        else
            out += QString(c).toUtf8();
    }
    return out;
}

// Turns the hex digits of percent escapes to lower case, %2F into %2f, and leaves other letters
// alone. It expects percent-encoded input, where a literal percent sign is already %25 and each
// percent sign therefore starts an escape.
QByteArray lowerHex(const QByteArray& encoded)
{
    QByteArray out = encoded;
    for (int i = 0; i + 2 < out.size(); ++i) {
        if (out[i] == '%') {
            out[i + 1] = char(tolower(out[i + 1]));
            out[i + 2] = char(tolower(out[i + 2]));
        }
    }
    return out;
}

} // namespace

// Lists the spellings in which a reply may repeat a secret: JSON strings in both escaping styles,
// alone and inside a sentence, the bare text, two retry links, lower-case escapes and form
// encoding. A secret that is itself a quoted JSON string is also treated without its quotes and
// decoded, so "a\/b" adds a\/b and a/b. Forms that begin with a quote mark are placed as JSON
// values by echoReply.
QList<QByteArray> ShareTestServer::echoForms(const QByteArray& secret)
{
    QList<QByteArray> texts{secret};
    if (secret.size() >= 2 && secret.startsWith('"') && secret.endsWith('"')) {
        // What a service that reads the token as JSON holds.
        const QJsonDocument document = QJsonDocument::fromJson("[" + secret + "]");
        texts << secret.mid(1, secret.size() - 2) << document.array().at(0).toString().toUtf8();
    }
    QList<QByteArray> forms;
    for (const QByteArray& text : texts) {
        for (bool php : {false, true}) {
            forms << "\"" + jsonEscaped(text, php) + "\"";
            forms << "\"refused: " + jsonEscaped(text, php) + " (again)\"";
        }
        forms << text;
        // As a browser leaves it (delimiters kept), and fully encoded.
        forms << "https://sharing.example/retry?AccessToken=" + QUrl::toPercentEncoding(text, "!$&'()*+,;=:@/?")
                + "&x=1";
        forms << "https://sharing.example/retry?AccessToken=" + QUrl::toPercentEncoding(text) + "&x=1";
        forms << lowerHex(QUrl::toPercentEncoding(text));
        // The blank is exempt from encoding so that it can become a plus sign afterwards; a plus
        // sign in the text is already %2B by then and stays distinct.
        forms << QUrl::toPercentEncoding(text, " ").replace(' ', '+');
    }
    return forms;
}

// Builds whole header lines, each ending in CRLF, because answer() puts the block straight into
// the reply's head. The counter runs on from the token to the key, which keeps the X-Echo names
// distinct.
QByteArray ShareTestServer::echoHeaders(const QByteArray& token, const QByteArray& key)
{
    QByteArray headers = "X-Access-Token: " + token + "\r\nSet-Cookie: AuthKey=" + key + "; Path=/\r\n";
    int n = 0;
    for (const QByteArray& secret : {token, key}) {
        for (const QByteArray& form : echoForms(secret)) {
            // A line break inside a form would end the header line early and spoil the reply's
            // head, so such forms are left out here.
            if (!form.contains('\r') && !form.contains('\n'))
                headers += "X-Echo-" + QByteArray::number(n++) + ": " + form + "\r\n";
        }
    }
    return headers;
}

QList<QByteArray> ShareTestServer::disguised(Disguise how, const QByteArray& secret)
{
    switch (how) {
    case Disguise::Base64:
        return {secret.toBase64(), secret.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)};
    case Disguise::HtmlEscaped: {
        QByteArray entities = secret;
        // The ampersand has to be replaced first, or the ones that the later replacements bring in
        // would be escaped again and < would end as &amp;lt;.
        entities.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;").replace("\"", "&quot;").replace("'", "&#39;");
        QByteArray references;
        // Goes by code points, not UTF-16 units, so a character beyond the basic plane gives one
        // reference. The letter A becomes &#65;.
        for (uint codePoint : QString::fromUtf8(secret).toUcs4())
            references += "&#" + QByteArray::number(codePoint) + ';';
        return {entities, references};
    }
    case Disguise::DoublePercent: {
        QByteArray once;
        // Each byte is escaped, even letters, and the second pass then encodes the percent signs:
        // A becomes %41 and then %2541.
        for (char c : secret)
            once += '%' + QByteArray::number(uchar(c), 16).rightJustified(2, '0').toUpper();
        return {QUrl::toPercentEncoding(QString::fromLatin1(once))};
    }
    case Disguise::UpperCase:
        return {secret.toUpper()};
    }
    return {};
}

// The two halves joined give the secret again; with an odd size the second is one byte longer, so
// abcde splits into ab and cde.
QList<QByteArray> ShareTestServer::foldedHalves(const QByteArray& secret)
{
    return {secret.left(secret.size() / 2), secret.mid(secret.size() / 2)};
}

// Takes the second Base64 form, the one in the URL alphabet without padding, and so depends on the
// order in which disguised() lists them.
QByteArray ShareTestServer::disguisedReason(const QByteArray& token)
{
    return "Echo " + disguised(Disguise::Base64, token).value(1);
}

// One counter numbers both header families. Each secret has six disguised forms and one folded
// header, so the token uses 0 to 6 and the key 7 to 13, with the folded ones at 6 and 13.
QByteArray ShareTestServer::disguisedHeaders(const QByteArray& token, const QByteArray& key)
{
    QByteArray headers;
    int n = 0;
    for (const QByteArray& secret : {token, key}) {
        for (Disguise how : {Disguise::Base64, Disguise::HtmlEscaped, Disguise::DoublePercent, Disguise::UpperCase}) {
            for (const QByteArray& form : disguised(how, secret))
                headers += "X-Echo-" + QByteArray::number(n++) + ": " + form + "\r\n";
        }
        // An obsolete folded header: its second line begins with a blank.
        const QList<QByteArray> halves = foldedHalves(secret);
        headers += "X-Folded-" + QByteArray::number(n++) + ": " + halves.value(0) + "\r\n\t" + halves.value(1) + "\r\n";
    }
    return headers;
}

// Forms that are already JSON strings become members of the object; the others follow the closing
// brace on lines of their own. The body as a whole is therefore a JSON object with plain text
// behind it, not a single JSON document.
QByteArray ShareTestServer::echoReply(const QByteArray& token, const QByteArray& key)
{
    QByteArray reply = "{\"result\":\"0\",\"msg\":\"repeated back\"";
    QByteArray rest;
    int n = 0;
    for (const QByteArray& secret : {token, key}) {
        for (const QByteArray& form : echoForms(secret)) {
            if (form.startsWith('"'))
                reply += ",\"echo" + QByteArray::number(n++) + "\":" + form;
            else
                rest += "\n" + form;
        }
    }
    return reply + "}" + rest + "\n";
}

// Lives in the server's thread: the listening socket and its connections.
class ShareTestServerWorker : public QTcpServer {
public:
    ShareTestServerWorker(std::shared_ptr<ShareTestServer::State> state, bool tls)
        : m_state(std::move(state))
        , m_tls(tls)
    {
        if (m_tls) {
            QFile certificate(QStringLiteral(BRIVANE_TEST_DATA_DIR "/share/selfsigned.crt"));
            QFile key(QStringLiteral(BRIVANE_TEST_DATA_DIR "/share/selfsigned.key"));
            if (!certificate.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly))
                std::abort();
            m_certificate = QSslCertificate(certificate.readAll());
            m_key = QSslKey(key.readAll(), QSsl::Rsa);
        }
    }

protected:
    // Sockets are made here as children of the server and not handed to the pending queue, so they
    // live in the server's thread and go when the server is deleted, if they have not disconnected
    // earlier. The lambda's shared pointer keeps the connection's buffer alive as long as its
    // signal connection.
    void incomingConnection(qintptr descriptor) override
    {
        QTcpSocket* socket = nullptr;
        if (m_tls) {
            auto* ssl = new QSslSocket(this);
            ssl->setSocketDescriptor(descriptor);
            ssl->setLocalCertificate(m_certificate);
            ssl->setPrivateKey(m_key);
            ssl->startServerEncryption();
            socket = ssl;
        } else {
            socket = new QTcpSocket(this);
            socket->setSocketDescriptor(descriptor);
        }
        auto buffer = std::make_shared<Connection>();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] { onReadyRead(socket, *buffer); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

private:
    struct Connection {
        QByteArray data;
        bool continueSent = false;
        bool answered = false;
    };

    // Runs for each arrival of data, which may end anywhere in a request. Until the request is
    // complete it parses the collected bytes from the start again, so nothing but the buffer and
    // its two flags carries over between calls.
    void onReadyRead(QTcpSocket* socket, Connection& connection)
    {
        connection.data += socket->readAll();
        if (connection.answered)
            return;
        const int headersEnd = connection.data.indexOf("\r\n\r\n");
        if (headersEnd < 0)
            return;

        RecordedRequest request;
        const QList<QByteArray> lines = connection.data.left(headersEnd).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        request.method = requestLine.value(0);
        request.target = requestLine.value(1);
        for (int i = 1; i < lines.size(); ++i) {
            const int colon = lines[i].indexOf(':');
            // Names are stored in lower case, so lookups have to use lower case too. Lines without
            // a name before the colon are ignored.
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        // Without a Content-Length the body counts as empty and the request is answered as soon as
        // its headers are in.
        const int length = request.headers.value("content-length", "0").toInt();
        // Bytes after the blank line are the body so far: with headersEnd at 120 and a length of
        // 50, the request is complete at 174 bytes.
        if (connection.data.size() - headersEnd - 4 < length) {
            if (!connection.continueSent && request.headers.value("expect").toLower() == "100-continue") {
                // Set before writing and kept for the connection, so the interim reply goes out
                // once even if the body arrives in many pieces.
                connection.continueSent = true;
                socket->write("HTTP/1.1 100 Continue\r\n\r\n");
            }
            return;
        }
        request.body = connection.data.mid(headersEnd + 4, length);
        request.continueSent = connection.continueSent;
        const QByteArray contentType = request.headers.value("content-type");
        if (contentType.startsWith("multipart/form-data"))
            request.parts = parseMultipart(request.body, headerParameter(contentType, "boundary"));
        // From here on further bytes are ignored, so a connection yields one recorded request and
        // one answer.
        connection.answered = true;
        answer(socket, request);
    }

    // Records the request and picks the body under the lock, then writes with the lock released.
    // Recording comes first, so a client that has its reply finds the request in requests(), and a
    // stalled request is recorded as well.
    void answer(QTcpSocket* socket, const RecordedRequest& request)
    {
        QByteArray body;
        QByteArray type = "text/plain; charset=utf-8";
        QByteArray status = "200 OK";
        QByteArray echoHeaders;
        ShareTestServer::Behaviour behaviour;
        {
            QMutexLocker locker(&m_state->lock);
            m_state->requests.append(request);
            behaviour = m_state->behaviour;
            const QByteArray path = request.target.left(request.target.indexOf('?') < 0 ? request.target.size()
                                                                                          : request.target.indexOf('?'));
            // The last path segment names the network: /index.php/getlogin/foo is answered with
            // the address of /login/foo/start.
            const QByteArray network = path.mid(path.lastIndexOf('/') + 1);
            if (path.startsWith("/index.php/getlogin/")) {
                body = (m_state->baseUrl + QStringLiteral("/login/%1/start").arg(QString::fromLatin1(network))).toUtf8();
            } else if (path.startsWith("/login/") && path.endsWith("/start")) {
                type = "text/html; charset=utf-8";
                // The relative target "final" resolves against the start page, so the refresh
                // leads from /login/foo/start to /login/foo/final.
                body = "<html><head><meta http-equiv=\"refresh\" content=\"0; url=final\"></head>"
                       "<body><h1>Sign in</h1><form action=\"final\"><input name=\"user\">"
                       "<input type=\"submit\" value=\"Sign in\"></form></body></html>";
            } else if (path.startsWith("/login/") && path.endsWith("/final")) {
                body = m_state->finalPage;
            } else if (path.startsWith("/index.php/getalbums/")) {
                body = m_state->albumReply;
            } else if (path.startsWith("/index.php/uploadphoto/") && request.method == "POST") {
                body = m_state->uploadReply;
                QByteArray token;
                QByteArray key;
                for (const RecordedPart& part : request.parts) {
                    if (part.name == "AccessToken")
                        token = part.body;
                    else if (part.name == "AuthKey")
                        key = part.body;
                }
                if (m_state->behaviour == ShareTestServer::Behaviour::EchoSecrets) {
                    body = ShareTestServer::echoReply(token, key);
                    echoHeaders = ShareTestServer::echoHeaders(token, key);
                } else if (m_state->behaviour == ShareTestServer::Behaviour::EchoSecretsDisguised) {
                    // Here the body stays the set upload reply; the secrets travel only in the
                    // status line and the headers.
                    status = "200 " + ShareTestServer::disguisedReason(token);
                    echoHeaders = ShareTestServer::disguisedHeaders(token, key);
                }
            } else {
                status = "404 Not Found";
                body = "not here";
            }
        }

        switch (behaviour) {
        // Sends nothing and leaves the socket open, so the client waits until it gives up or the
        // server is destroyed.
        case ShareTestServer::Behaviour::Stall:
            return;
        case ShareTestServer::Behaviour::CloseMidReply:
            // Promises 1000 bytes but sends 10 before closing, so the client sees the body break
            // off.
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 1000\r\n\r\n{\"result\":");
            socket->flush();
            socket->disconnectFromHost();
            return;
        case ShareTestServer::Behaviour::Chunked: {
            QByteArray reply = "HTTP/1.1 " + status + "\r\nContent-Type: " + type
                + "\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
            const int half = body.size() / 2;
            for (const QByteArray& chunk : { body.left(half), body.mid(half) }) {
                // A chunk of size zero marks the end of a chunked body, so an empty half must not
                // be written. A body of one byte has an empty first half, and an empty body goes
                // straight to the end mark.
                if (!chunk.isEmpty())
                    reply += QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n";
            }
            reply += "0\r\n\r\n";
            socket->write(reply);
            socket->disconnectFromHost();
            return;
        }
        case ShareTestServer::Behaviour::Normal:
        case ShareTestServer::Behaviour::EchoSecrets:
        case ShareTestServer::Behaviour::EchoSecretsDisguised:
            break;
        }
        // The echo headers are either empty or whole lines with their CRLF, so they fit between
        // the others unchanged.
        socket->write("HTTP/1.1 " + status + "\r\nContent-Type: " + type + "\r\nContent-Length: "
            + QByteArray::number(body.size()) + "\r\n" + echoHeaders + "Connection: close\r\n\r\n" + body);
        // Closes only after the written bytes have been sent.
        socket->disconnectFromHost();
    }

    std::shared_ptr<ShareTestServer::State> m_state;
    bool m_tls = false;
    QSslCertificate m_certificate;
    QSslKey m_key;
};

ShareTestServer::ShareTestServer(bool tls)
    : m_state(std::make_shared<State>())
{
    // The worker must be made in the server's thread, through an object that
    // lives there.
    m_anchor = new QObject;
    // The anchor has no parent because Qt refuses to move an object that has one.
    m_anchor->moveToThread(&m_thread);
    m_thread.start();
    QMetaObject::invokeMethod(
        m_anchor,
        [this, tls] {
            m_worker = new ShareTestServerWorker(m_state, tls);
            // Port 0 lets the system choose a free port, so servers can run side by side. The
            // blocking call makes the constructor return only once the port is open and the base
            // address is set.
            if (!m_worker->listen(QHostAddress::LocalHost, 0))
                std::abort();
            m_port = m_worker->serverPort();
            QMutexLocker locker(&m_state->lock);
            m_state->baseUrl = QStringLiteral("%1://127.0.0.1:%2").arg(tls ? "https" : "http").arg(m_port);
        },
        Qt::BlockingQueuedConnection);
}

// The worker is deleted in its own thread, which needs the event loop still running, so this comes
// before quit(). The anchor carries that call and can go only after the thread has ended.
// Destroying the server from its own thread would block for good.
ShareTestServer::~ShareTestServer()
{
    QMetaObject::invokeMethod(
        m_anchor, [this] { delete m_worker; }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
    delete m_anchor;
}

QString ShareTestServer::baseUrl() const
{
    QMutexLocker locker(&m_state->lock);
    return m_state->baseUrl;
}

// Takes effect for requests answered after the call; each request reads the behaviour once, so a
// reply already under way keeps its shape.
void ShareTestServer::setBehaviour(Behaviour behaviour)
{
    QMutexLocker locker(&m_state->lock);
    m_state->behaviour = behaviour;
}

void ShareTestServer::setUploadReply(const QByteArray& body)
{
    QMutexLocker locker(&m_state->lock);
    m_state->uploadReply = body;
}

void ShareTestServer::setAlbumReply(const QByteArray& body)
{
    QMutexLocker locker(&m_state->lock);
    m_state->albumReply = body;
}

void ShareTestServer::setFinalPage(const QByteArray& body)
{
    QMutexLocker locker(&m_state->lock);
    m_state->finalPage = body;
}

// Returns a copy of the list as it stands now; requests that come in later do not appear in it.
QList<RecordedRequest> ShareTestServer::requests() const
{
    QMutexLocker locker(&m_state->lock);
    return m_state->requests;
}

// Lets the system pick a free port by listening on it, then closes the listener, so that a
// connection to the returned number meets no server.
quint16 refusedLoopbackPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        std::abort();
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}
