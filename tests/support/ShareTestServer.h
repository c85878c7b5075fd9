#pragma once

// A stand-in for the maker's sharing service on 127.0.0.1, run in a thread of
// its own so that a blocking upload in the test's thread can talk to it.
// Routes:
//   GET  /index.php/getlogin/<network>   -> the address of /login/<network>/start
//   GET  /login/<network>/start          -> an HTML login page that moves on to
//   GET  /login/<network>/final          -> text/plain finalPage()
//   GET  /index.php/getalbums/<network>  -> text/plain albumReply()
//   POST /index.php/uploadphoto/<network> (multipart; answers
//        "Expect: 100-continue") -> uploadReply(), every part recorded;
//        with Behaviour::EchoSecrets, echoReply() of its parts instead,
//        and echoHeaders() of them among the reply's headers.
// Behaviour changes how every later request is answered.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QThread>

#include <memory>

struct RecordedPart {
    QByteArray name;
    QByteArray fileName;
    QByteArray contentType;
    QByteArray body;
};

struct RecordedRequest {
    QByteArray method;
    QByteArray target; // path and query as sent
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
    QList<RecordedPart> parts;
    bool continueSent = false;
};

class ShareTestServerWorker;

class ShareTestServer {
public:
    enum class Behaviour {
        Normal,
        // Announces a longer body than it sends, then closes the connection.
        CloseMidReply,
        // Reads the request and never answers.
        Stall,
        // Sends the reply body in chunks (Transfer-Encoding: chunked).
        Chunked,
        // Refuses every upload with a reply that repeats its AccessToken
        // and AuthKey parts in each of echoForms().
        EchoSecrets,
        // Answers every upload with reply headers that repeat its
        // AccessToken and AuthKey parts in every disguise below, each
        // also folded over two lines, and the token in base64 as the
        // status line's reason phrase.
        EchoSecretsDisguised,
    };

    // The forms in which a careless service could repeat a secret it was
    // sent (a token in its printed form, or the key): as it came; as a
    // quoted JSON string and inside a longer one, escaped minimally or the
    // way PHP escapes ("\/", "\uXXXX"); for a quoted token also the
    // characters it stands for, in the same ways; in a URL query as a
    // browser or a server would write it; percent-encoded with either case
    // of hex digit and as a form ("+" for a space).
    static QList<QByteArray> echoForms(const QByteArray& secret);
    // The failure reply that carries them: a JSON object with result "0",
    // followed by the forms that cannot stand in JSON.
    static QByteArray echoReply(const QByteArray& token, const QByteArray& key);
    // The reply header lines that carry them, as a service that sets the
    // token or the key in a header or a cookie would: each form that can
    // stand in a header, one a line, each line ending in CR LF.
    static QByteArray echoHeaders(const QByteArray& token, const QByteArray& key);

    // Forms of a secret that no redaction of its text recognises.
    enum class Disguise {
        Base64,        // standard, and the URL alphabet without padding
        HtmlEscaped,   // & < > " ' as entities; and every character as &#N;
        DoublePercent, // every byte percent-encoded, then the result again
        UpperCase,
    };
    static QList<QByteArray> disguised(Disguise how, const QByteArray& secret);
    // The two halves of a secret that a folded header line carries, one on
    // each of its lines.
    static QList<QByteArray> foldedHalves(const QByteArray& secret);
    // The reply head of Behaviour::EchoSecretsDisguised: its status line's
    // reason phrase and its header lines, each ending in CR LF.
    static QByteArray disguisedReason(const QByteArray& token);
    static QByteArray disguisedHeaders(const QByteArray& token, const QByteArray& key);

    // tls: serve https with the self-signed certificate of tests/data/share.
    explicit ShareTestServer(bool tls = false);
    ~ShareTestServer();
    ShareTestServer(const ShareTestServer&) = delete;
    ShareTestServer& operator=(const ShareTestServer&) = delete;

    quint16 port() const { return m_port; }
    QString baseUrl() const;

    void setBehaviour(Behaviour behaviour);
    void setUploadReply(const QByteArray& body);
    void setAlbumReply(const QByteArray& body);
    void setFinalPage(const QByteArray& body);

    QList<RecordedRequest> requests() const;

    // Shared between the server's thread and the test's.
    struct State {
        mutable QMutex lock;
        Behaviour behaviour = Behaviour::Normal; // guarded by lock
        QByteArray uploadReply = "{\"result\":\"1\"}"; // guarded by lock
        QByteArray albumReply = "{\"result\":\"1\",\"album_list\":[]}"; // guarded by lock
        QByteArray finalPage = "{\"result\":\"1\",\"token\":\"abc\"}"; // guarded by lock
        QList<RecordedRequest> requests; // guarded by lock
        QString baseUrl; // guarded by lock
    };

private:
    std::shared_ptr<State> m_state;
    QThread m_thread;
    QObject* m_anchor = nullptr;
    ShareTestServerWorker* m_worker = nullptr;
    quint16 m_port = 0;
};

// A port on 127.0.0.1 on which nothing listens.
quint16 refusedLoopbackPort();
