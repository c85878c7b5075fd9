// The photo upload against the stand-in service: the form as sent, every
// way a transfer can fail, and the trace on the standard error stream.

#include "ShareServiceCode.h"
#include "ShareTestServer.h"
#include "ShareUploader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

const QString kUploaderKey = QStringLiteral("1987qopLWNXkeltrapsbz");
// A printed token: its quotes, and an escaped quote inside.
const QByteArray kUploadToken = "\"tok\\\"en\"";

// Each test gets its own folder and a fresh Photo.jpg, so a test may overwrite or delete the
// picture without touching the others.
class ShareUpload : public ::testing::Test {
protected:
    // A fatal failure in here makes gtest skip the test body, so no test runs without its picture.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // BRIVANE_TEST_DATA_DIR must be defined as a string literal, since it is joined to the
        // file name at compile time.
        QFile source(QStringLiteral(BRIVANE_TEST_DATA_DIR "/kart_green_400x266.jpg"));
        ASSERT_TRUE(source.open(QIODevice::ReadOnly));
        m_picture = source.readAll();
        writePicture(m_picture);
    }

    QString photoPath() const { return QDir(m_dir.path()).filePath(QStringLiteral("Photo.jpg")); }

    // Opening with WriteOnly cuts the old file, so a shorter picture leaves no tail behind. The
    // bytes are on disk on return, because the destructor of the QFile flushes and closes it. A
    // failed ASSERT leaves only this helper, not the test that called it.
    void writePicture(const QByteArray& bytes)
    {
        QFile file(photoPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    // Every field filled with a text naming it, as a Flickr page would.
    bool upload(const QString& baseUrl, int code, QByteArray& output, const ShareTransferLimits& limits = {},
        ShareUploader::Progress* progress = nullptr)
    {
        return ShareUploader::uploadPhoto(ShareEndpoint(baseUrl, kUploaderKey), code, photoPath(), kUploadToken,
            "A day \xc3\xa0 the lake", "72157600000000000", "Lakes", "NULL", "Title", "lake,kart", "1", "0", "1",
            output, ShareUploader::uploadProgressCallback, progress, limits);
    }

public:
    // A Flickr upload as upload() makes it.
    bool uploadFor(const QString& baseUrl, QByteArray& output) { return upload(baseUrl, ShareFlickr, output); }

protected:
    QTemporaryDir m_dir;
    // The picture as SetUp wrote it. writePicture() does not update it, so a test that writes
    // another picture has to compare with its own bytes.
    QByteArray m_picture;
};

// Standard strings, so that gtest prints both lists readably when they differ.
std::vector<std::string> partNames(const RecordedRequest& request)
{
    std::vector<std::string> names;
    for (const RecordedPart& part : request.parts)
        names.push_back(part.name.toStdString());
    return names;
}

// The positions matter as well as the names: the tests reach Pic as parts[3] and AlbumDes as
// parts[6].
const std::vector<std::string> PartOrder { "AuthKey", "AccessToken", "Description", "Pic", "AlbumID", "AlbumName",
    "AlbumDes", "Title", "Tags", "IsPublic", "IsFamily", "IsFriend" };

TEST_F(ShareUpload, SendsTheTwelvePartsInOrder)
{
    ShareTestServer server;
    server.setUploadReply("{\"result\":\"1\",\"msg\":\"shared\"}");
    QByteArray output;

    ASSERT_TRUE(upload(server.baseUrl(), ShareFlickr, output));

    EXPECT_EQ(output, "{\"result\":\"1\",\"msg\":\"shared\"}");
    const QList<RecordedRequest> requests = server.requests();
    // Fatal, because the next line takes the first element.
    ASSERT_EQ(requests.size(), 1);
    const RecordedRequest& request = requests[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/index.php/uploadphoto/flickr");
    // Only the start is compared, since libcurl makes up a new boundary for each form.
    EXPECT_TRUE(request.headers.value("content-type").startsWith("multipart/form-data; boundary="));
    // Fatal, because the loop below uses the position of a part as an index into twelve texts.
    ASSERT_EQ(partNames(request), PartOrder);

    // In the order of PartOrder. The empty entry at index 3 only holds the place of Pic, which the
    // loop skips. The token has to arrive with its quotes and its backslash unchanged.
    const std::vector<QByteArray> texts { kUploaderKey.toUtf8(), "\"tok\\\"en\"", "A day \xc3\xa0 the lake", QByteArray(),
        "72157600000000000", "Lakes", "NULL", "Title", "lake,kart", "1", "0", "1" };
    for (int i = 0; i < request.parts.size(); ++i) {
        const RecordedPart& part = request.parts[i];
        if (part.name == "Pic")
            continue;
        EXPECT_EQ(part.body, texts[size_t(i)]) << part.name.constData();
        // In a multipart form a file name marks a part as an uploaded file, so the text fields
        // must not have one.
        EXPECT_TRUE(part.fileName.isEmpty()) << part.name.constData();
    }
    const RecordedPart& pic = request.parts[3];
    EXPECT_EQ(pic.fileName, "Photo.jpg");
    EXPECT_EQ(pic.contentType, "image/jpeg");
    // Compared inside EXPECT_TRUE so that a mismatch does not print the whole picture.
    EXPECT_TRUE(pic.body == m_picture);
}

TEST_F(ShareUpload, TwitterSendsItsUnusedFieldsEmpty)
{
    ShareTestServer server;
    QByteArray output;

    // The arguments after output are left to their defaults, so this call also covers an upload
    // without a progress object or limits of its own.
    ASSERT_TRUE(ShareUploader::uploadPhoto(ShareEndpoint(server.baseUrl(), kUploaderKey), ShareTwitter, photoPath(), "\"tw\"",
        "Status text", "", "", "NULL", "", "", "", "", "", output));

    // No reply was set on this server, so this is the one it gives by itself.
    EXPECT_EQ(output, "{\"result\":\"1\"}");
    const QList<RecordedRequest> requests = server.requests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].target, "/index.php/uploadphoto/twitter");
    ASSERT_EQ(partNames(requests[0]), PartOrder);
    int emptyParts = 0;
    for (const RecordedPart& part : requests[0].parts)
        emptyParts += part.body.isEmpty() ? 1 : 0;
    // An unused field is still sent as a part with an empty body: AlbumID, AlbumName, Title, Tags,
    // IsPublic, IsFamily and IsFriend. The five with content are AuthKey, AccessToken,
    // Description, Pic and AlbumDes.
    EXPECT_EQ(emptyParts, 7);
    EXPECT_EQ(requests[0].parts[6].body, "NULL");
}

TEST_F(ShareUpload, FacebookPath)
{
    ShareTestServer server;
    QByteArray output;
    ASSERT_TRUE(upload(server.baseUrl(), ShareFacebook, output));
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests()[0].target, "/index.php/uploadphoto/facebook");
}

// libcurl asks "Expect: 100-continue" before a body over 1 MiB.
TEST_F(ShareUpload, TwoMegabytePictureArrivesWhole)
{
    // 2,000,000 bytes are well over the 1,048,576 of 1 MiB, so the request has to wait for the
    // interim reply.
    QByteArray picture(2 * 1000 * 1000, '\0');
    // Neighbouring bytes differ, so a piece lost, doubled or moved by a few bytes shows up: index
    // 1 gives 7919 >> 3 = 989, stored as 0xDD, and index 2 gives 1979, stored as 0xBB. The product
    // is unsigned because it wraps round; as an int it would overflow from index 282,000 downwards
    // to 271,182 on.
    for (int i = 0; i < picture.size(); ++i)
        picture[i] = char((quint32(i) * 7919u) >> 3);
    writePicture(picture);
    ShareTestServer server;
    QByteArray output;

    ASSERT_TRUE(upload(server.baseUrl(), ShareFlickr, output));

    const QList<RecordedRequest> requests = server.requests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].headers.value("expect"), "100-continue");
    // The header alone shows only that libcurl asked; this shows that the server answered with the
    // interim reply before it took the body.
    EXPECT_TRUE(requests[0].continueSent);
    ASSERT_EQ(partNames(requests[0]), PartOrder);
    EXPECT_TRUE(requests[0].parts[3].body == picture);
}

TEST_F(ShareUpload, ChunkedReplyWithNulBytesArrivesWhole)
{
    ShareTestServer server;
    server.setBehaviour(ShareTestServer::Behaviour::Chunked);
    // The length is given because the first NUL comes after 14 of the 24 bytes and would otherwise
    // end the array there.
    const QByteArray reply("{\"result\":\"1\"}\0tail\0\0end", 24);
    server.setUploadReply(reply);
    QByteArray output;

    ASSERT_TRUE(upload(server.baseUrl(), ShareFlickr, output));

    // The NULs and the text behind them must survive, so the reply has to be gathered by length
    // and not as a C string.
    EXPECT_EQ(output, reply);
}

TEST_F(ShareUpload, UnknownCodesSendNothing)
{
    ShareTestServer server;
    for (int code : { 0, 3, 7, -1 }) {
        // Filled beforehand to show that a refused call replaces what the caller's buffer held.
        QByteArray output = "stale";
        EXPECT_FALSE(upload(server.baseUrl(), code, output)) << code;
        EXPECT_EQ(output, "The URL is empty") << code;
    }
    // One server stands through all the codes, so a request sent for any of them would be found
    // here.
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(ShareUpload, FailedTransfersSayUploadFailed)
{
    // Tight bounds keep the cases short; each block below starts its own transfer and shares only
    // output and these limits.
    ShareTransferLimits limits;
    limits.lowSpeedSeconds = 1;
    limits.maxReplyBytes = 1000;
    QByteArray output;

    {
        SCOPED_TRACE("refused port");
        EXPECT_FALSE(upload(QStringLiteral("http://127.0.0.1:%1").arg(refusedLoopbackPort()), ShareFlickr, output));
        EXPECT_EQ(output, "upload failed");
    }
    {
        SCOPED_TRACE("server closes mid-reply");
        ShareTestServer server;
        server.setBehaviour(ShareTestServer::Behaviour::CloseMidReply);
        EXPECT_FALSE(upload(server.baseUrl(), ShareFlickr, output, limits));
        // The part of the reply that did arrive must not be left in output, where it could be read
        // as an answer.
        EXPECT_EQ(output, "upload failed");
    }
    {
        SCOPED_TRACE("server stalls; ended by the low-speed bound");
        ShareTestServer server;
        server.setBehaviour(ShareTestServer::Behaviour::Stall);
        // libcurl averages the speed over its last few seconds: a bound far
        // above what the quick start moved trips after one silent second.
        ShareTransferLimits stallLimits = limits;
        stallLimits.lowSpeedBytesPerSecond = 1000 * 1000;
        EXPECT_FALSE(upload(server.baseUrl(), ShareFlickr, output, stallLimits));
        EXPECT_EQ(output, "upload failed");
        // The request reached the server once: a stalled upload is not sent again, which could
        // post the photo twice.
        EXPECT_EQ(server.requests().size(), 1);
    }
    {
        SCOPED_TRACE("reply past the bound");
        ShareTestServer server;
        // This makes 2023 bytes against a bound of 1000. The reply says "1", yet a reply that is
        // cut off must count as a failure whatever it begins with.
        server.setUploadReply("{\"result\":\"1\",\"msg\":\"" + QByteArray(2000, 'x') + "\"}");
        EXPECT_FALSE(upload(server.baseUrl(), ShareFlickr, output, limits));
        EXPECT_EQ(output, "upload failed");
    }
    {
        SCOPED_TRACE("self-signed certificate");
        ShareTestServer server(true);
        EXPECT_FALSE(upload(server.baseUrl(), ShareFlickr, output, limits));
        EXPECT_EQ(output, "upload failed");
        // The certificate is checked during the handshake, before any HTTP is sent, so neither the
        // key nor the token goes out.
        EXPECT_TRUE(server.requests().isEmpty());
    }
    {
        SCOPED_TRACE("plain http to another machine");
        // The address is from a block reserved for documentation, so it belongs to no real host.
        EXPECT_FALSE(upload(QStringLiteral("http://192.0.2.1"), ShareFlickr, output, limits));
        EXPECT_EQ(output, "upload failed");
    }
    {
        SCOPED_TRACE("picture missing");
        ShareTestServer server;
        // This block stands last because it deletes the photo that the blocks above upload.
        ASSERT_TRUE(QFile::remove(photoPath()));
        EXPECT_FALSE(upload(server.baseUrl(), ShareFlickr, output, limits));
        EXPECT_EQ(output, "upload failed");
    }
}

TEST_F(ShareUpload, CancelledUploadFails)
{
    ShareTestServer server;
    server.setBehaviour(ShareTestServer::Behaviour::Stall);
    ShareUploader::Progress progress;
    // Set before the upload starts, so the progress callback finds it on its first call and no
    // second thread is needed. The stalling server never completes the reply, so the transfer
    // cannot succeed before it is cancelled.
    progress.cancel = true;
    QByteArray output;

    EXPECT_FALSE(upload(server.baseUrl(), ShareFlickr, output, {}, &progress));
    EXPECT_EQ(output, "upload failed");
}

// Redirects file descriptor 2, where libcurl's trace goes, into a file while
// it lives.
class StderrCapture {
public:
    // If the temporary file cannot be opened or the descriptor cannot be duplicated, m_saved stays
    // -1 and the stream is left as it was.
    StderrCapture()
    {
        if (!m_file.open())
            return;
        // Text still buffered from before must go to the real stream and not into the capture.
        std::fflush(stderr);
        // The original is kept under a new number first, since dup2 closes what descriptor 2 stood
        // for.
        m_saved = ::dup(2);
        if (m_saved >= 0)
            ::dup2(m_file.handle(), 2);
    }
    // Puts the stream back even when take() was not reached. This runs before the members are
    // destroyed, so descriptor 2 has left the file by the time it is closed and removed.
    ~StderrCapture() { restore(); }
    // A copy would restore and close the same saved descriptor a second time.
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    bool capturing() const { return m_saved >= 0; }
    // Ends the capture; what was written meanwhile.
    QByteArray take()
    {
        // Must come before the reading: it flushes the last text into the file. The file is then
        // opened anew by name, which reads from the start, while m_file shares its position with
        // the descriptor that was written to.
        restore();
        QFile written(m_file.fileName());
        return written.open(QIODevice::ReadOnly) ? written.readAll() : QByteArray();
    }

private:
    void restore()
    {
        // Makes a second call harmless, as when the destructor runs after take().
        if (m_saved < 0)
            return;
        // Flushed while descriptor 2 still leads to the file, or the rest would land on the real
        // stream.
        std::fflush(stderr);
        ::dup2(m_saved, 2);
        ::close(m_saved);
        m_saved = -1;
    }

    QTemporaryFile m_file;
    // The saved original of descriptor 2, or -1 when there is nothing to restore.
    int m_saved = -1;
};

// Uploads with `behaviour` and gives what the trace on the standard error
// stream shows.
QByteArray tracedUpload(ShareUpload& test, ShareTestServer& server, ShareTestServer::Behaviour behaviour,
    bool* completed)
{
    server.setBehaviour(behaviour);
    QByteArray output;
    StderrCapture capture;
    // *completed is left untouched here, so the false set by the callers makes their ASSERT_TRUE
    // fail instead of letting an empty trace pass.
    if (!capture.capturing())
        return QByteArray();
    *completed = test.uploadFor(server.baseUrl(), output);
    return capture.take();
}

// A service that echoes the token and the key in its reply headers (and
// sets the key as a cookie): the trace shows the request's head and the
// reply's status, and no header the service sent.
TEST_F(ShareUpload, TheTraceShowsNeitherTokenNorKeyTheServiceEchoes)
{
    ShareTestServer server;
    const QByteArray token = "\"tok\\\"en\"";
    bool completed = false;
    const QByteArray trace = tracedUpload(*this, server, ShareTestServer::Behaviour::EchoSecrets, &completed);
    ASSERT_TRUE(completed);
    ASSERT_EQ(server.requests().size(), 1);
    // The lines that must be there come first, since an empty trace would pass all the checks for
    // absence below.
    EXPECT_TRUE(trace.contains("> POST /index.php/uploadphoto/flickr")) << trace.constData();
    EXPECT_TRUE(trace.contains("> Content-Type: multipart/form-data; boundary=")) << trace.constData();
    // The line feed right after the number shows that the reason phrase was left out.
    EXPECT_TRUE(trace.contains("< HTTP/1.1 200\n")) << trace.constData();
    EXPECT_FALSE(trace.contains("X-Access-Token")) << trace.constData();
    EXPECT_FALSE(trace.contains("Set-Cookie")) << trace.constData();
    for (const QByteArray& secret : {token, kUploaderKey.toUtf8()}) {
        for (const QByteArray& form : ShareTestServer::echoForms(secret))
            EXPECT_FALSE(trace.contains(form)) << form.constData() << "\n" << trace.constData();
    }
}

// A service that repeats the secrets in forms no redaction of the text
// knows: none of them reaches the trace, since no reply header does.
struct DisguiseCase {
    const char* name;
    // Gives the texts to search the trace for; an empty list means that the case does not apply to
    // that secret.
    std::function<QList<QByteArray>(const QByteArray& secret)> forms;
};

void PrintTo(const DisguiseCase& c, std::ostream* out)
{
    *out << c.name;
}

// ShareUpload is already a gtest fixture, so the parameter comes in through WithParamInterface;
// TestWithParam would add a second Test base.
class ShareUploadTrace : public ShareUpload, public ::testing::WithParamInterface<DisguiseCase> {};

TEST_P(ShareUploadTrace, ShowsNoDisguisedSecret)
{
    ShareTestServer server;
    bool completed = false;
    const QByteArray trace = tracedUpload(*this, server, ShareTestServer::Behaviour::EchoSecretsDisguised, &completed);
    ASSERT_TRUE(completed);
    // Fatal, because without a trace the search below would find nothing and prove nothing.
    ASSERT_TRUE(trace.contains("< HTTP/1.1 200")) << "the trace is there: " << trace.constData();
    ASSERT_EQ(server.requests().size(), 1);
    for (const QByteArray& secret : {kUploadToken, kUploaderKey.toUtf8()}) {
        for (const QByteArray& form : GetParam().forms(secret)) {
            // Every text contains the empty one, so an empty form would be reported as a leak that
            // is none.
            ASSERT_FALSE(form.isEmpty());
            EXPECT_FALSE(trace.contains(form)) << form.constData() << "\n" << trace.constData();
        }
    }
}

QList<QByteArray> disguisedAs(ShareTestServer::Disguise how, const QByteArray& secret)
{
    return ShareTestServer::disguised(how, secret);
}

// Every row meets the same server behaviour and differs only in the form it looks for. The folded
// row searches for the pieces, because a secret split over two lines would not be found as a
// whole.
INSTANTIATE_TEST_SUITE_P(Echoes, ShareUploadTrace, ::testing::Values(
    DisguiseCase {"Base64", [](const QByteArray& s) { return disguisedAs(ShareTestServer::Disguise::Base64, s); }},
    DisguiseCase {"HtmlEscaped",
        [](const QByteArray& s) { return disguisedAs(ShareTestServer::Disguise::HtmlEscaped, s); }},
    DisguiseCase {"DoublePercentEncoded",
        [](const QByteArray& s) { return disguisedAs(ShareTestServer::Disguise::DoublePercent, s); }},
    DisguiseCase {"UpperCased", [](const QByteArray& s) { return disguisedAs(ShareTestServer::Disguise::UpperCase, s); }},
    DisguiseCase {"FoldedHeaderLine", [](const QByteArray& s) { return ShareTestServer::foldedHalves(s); }},
    DisguiseCase {"ReasonPhrase",
        [](const QByteArray& s) {
            // Only the token is looked for in this row; for the key the inner loop of the test has
            // nothing to go through.
            return s == kUploadToken ? QList<QByteArray>{ShareTestServer::disguisedReason(s)} : QList<QByteArray>{};
        }}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
