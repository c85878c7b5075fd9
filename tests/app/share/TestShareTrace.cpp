// The upload's trace, one libcurl report after another: what it shows of
// the request head and of each reply, and what it leaves out.

#include "ShareTrace.h"

#include <gtest/gtest.h>

#include <ostream>
#include <utility>
#include <vector>

namespace {

// The quotes are part of the token, yet they stay in a redacted note: echo "tok\"en" is shown as
// echo "<token>".
const QString kTraceToken = QStringLiteral("\"tok\\\"en\"");
const QString kTraceKey = QStringLiteral("1987qopLWNXkeltrapsbz");

using Report = std::pair<curl_infotype, QByteArray>;

struct TraceCase {
    const char* name;
    // A head sent by libcurl is one report with many lines, while a received head comes as one
    // report per line, closed by a blank one.
    std::vector<Report> reports; // in the order libcurl makes them
    QByteArray shown;            // everything the trace writes for them
};

// gtest finds this by argument-dependent lookup; without it a failing case would be printed as the
// raw bytes of the struct.
void PrintTo(const TraceCase& c, std::ostream* out)
{
    *out << c.name;
}

class ShareTraceLines : public ::testing::TestWithParam<TraceCase> {};

TEST_P(ShareTraceLines, ShowWhatCarriesNoSecret)
{
    // One trace takes all reports of a case, because the meaning of a header line depends on those
    // before it. "HTTP/1.1 200 ..." is a status line at the start of a reply but an ordinary
    // header after one, until a blank line ends the head. That is why the reply after an interim
    // 100 shows its status too.
    ShareTrace trace(kTraceToken, kTraceKey);
    QByteArray shown;
    // The pieces are joined, so a report that shows nothing must add nothing, not even an empty
    // line.
    for (const Report& report : GetParam().reports)
        shown += trace.lines(report.first, report.second);
    EXPECT_EQ(shown.toStdString(), GetParam().shown.toStdString());
}

const QByteArray kRequestLine = "POST /index.php/uploadphoto/flickr HTTP/1.1\r\n";

// Request lines lose their carriage return and gain "> "; the closing blank line is dropped.
// Authorization, Proxy-Authorization and Cookie keep only their names, and a key in the request
// line becomes <key>. Of a reply only the version and the number are shown: the reason phrase and
// the headers are the server's own text and could carry a secret in a form that redaction does not
// match. A first line that is no status line shows nothing at all, and neither do bodies or TLS
// data.
INSTANTIATE_TEST_SUITE_P(Reports, ShareTraceLines, ::testing::Values(
    TraceCase {"RequestHead",
        {{CURLINFO_HEADER_OUT, kRequestLine + "Host: sharing.example\r\nAccept: */*\r\nContent-Length: 36804\r\n"
                                 "Content-Type: multipart/form-data; boundary=-----x\r\nExpect: 100-continue\r\n\r\n"}},
        "> POST /index.php/uploadphoto/flickr HTTP/1.1\n> Host: sharing.example\n> Accept: */*\n"
        "> Content-Length: 36804\n> Content-Type: multipart/form-data; boundary=-----x\n> Expect: 100-continue\n"},
    TraceCase {"AuthorizationByNameOnly",
        {{CURLINFO_HEADER_OUT, kRequestLine + "Host: h\r\nAuthorization: Basic dXNlcjpzZWNyZXQ=\r\n\r\n"}},
        "> POST /index.php/uploadphoto/flickr HTTP/1.1\n> Host: h\n> Authorization: (left out)\n"},
    TraceCase {"ProxyCredentialsByNameOnly",
        {{CURLINFO_HEADER_OUT, "CONNECT sharing.example:443 HTTP/1.1\r\nProxy-Authorization: Basic dXNlcjpzZWNyZXQ=\r\n\r\n"}},
        "> CONNECT sharing.example:443 HTTP/1.1\n> Proxy-Authorization: (left out)\n"},
    TraceCase {"CookieByNameOnly",
        {{CURLINFO_HEADER_OUT, kRequestLine + "Cookie: AuthKey=1987qopLWNXkeltrapsbz\r\n\r\n"}},
        "> POST /index.php/uploadphoto/flickr HTTP/1.1\n> Cookie: (left out)\n"},
    TraceCase {"RequestLineWithTheKeyRedacted",
        {{CURLINFO_HEADER_OUT, "GET /x?AuthKey=1987qopLWNXkeltrapsbz HTTP/1.1\r\n\r\n"}},
        "> GET /x?AuthKey=<key> HTTP/1.1\n"},
    TraceCase {"StatusWithoutReasonHeadersLeftOut",
        {{CURLINFO_HEADER_IN, "HTTP/1.1 200 OK\r\n"}, {CURLINFO_HEADER_IN, "Content-Type: text/plain\r\n"},
         {CURLINFO_HEADER_IN, "X-Token: InRva1wiZW4i\r\n"}, {CURLINFO_HEADER_IN, "\r\n"}},
        "< HTTP/1.1 200\n"},
    TraceCase {"ReasonPhraseLeftOut",
        {{CURLINFO_HEADER_IN, "HTTP/1.1 403 MTk4N3FvcExXTlhrZWx0cmFwc2J6\r\n"}, {CURLINFO_HEADER_IN, "\r\n"}},
        "< HTTP/1.1 403\n"},
    TraceCase {"InterimReplyThenReply",
        {{CURLINFO_HEADER_IN, "HTTP/1.1 100 Continue\r\n"}, {CURLINFO_HEADER_IN, "\r\n"},
         {CURLINFO_HEADER_IN, "HTTP/1.1 200 OK\r\n"}, {CURLINFO_HEADER_IN, "Set-Cookie: a=b\r\n"},
         {CURLINFO_HEADER_IN, "\r\n"}},
        "< HTTP/1.1 100\n< HTTP/1.1 200\n"},
    TraceCase {"HeaderShapedLikeAStatusLine",
        {{CURLINFO_HEADER_IN, "HTTP/1.1 200 OK\r\n"}, {CURLINFO_HEADER_IN, "HTTP/1.1 200 1987QOPLWNXKELTRAPSBZ\r\n"},
         {CURLINFO_HEADER_IN, "\r\n"}},
        "< HTTP/1.1 200\n"},
    TraceCase {"FoldedHeaderLine",
        {{CURLINFO_HEADER_IN, "HTTP/1.1 200 OK\r\n"}, {CURLINFO_HEADER_IN, "X-Folded: 1987qopLWN\r\n"},
         {CURLINFO_HEADER_IN, "\tXkeltrapsbz\r\n"}, {CURLINFO_HEADER_IN, "\r\n"}},
        "< HTTP/1.1 200\n"},
    TraceCase {"NoStatusLine",
        {{CURLINFO_HEADER_IN, "1987qopLWNXkeltrapsbz 200\r\n"}, {CURLINFO_HEADER_IN, "\r\n"}}, ""},
    TraceCase {"HttpTwo", {{CURLINFO_HEADER_IN, "HTTP/2 200 \r\n"}, {CURLINFO_HEADER_IN, "\r\n"}}, "< HTTP/2 200\n"},
    TraceCase {"NotesRedacted",
        {{CURLINFO_TEXT, "Connected to 127.0.0.1\n"}, {CURLINFO_TEXT, "echo \"tok\\\"en\" and 1987qopLWNXkeltrapsbz\n"}},
        "* Connected to 127.0.0.1\n* echo \"<token>\" and <key>\n"},
    TraceCase {"BodiesLeftOut",
        {{CURLINFO_DATA_OUT, "AuthKey=1987qopLWNXkeltrapsbz"}, {CURLINFO_DATA_IN, "{\"result\":\"0\"}"},
         {CURLINFO_SSL_DATA_IN, "\x17\x03\x03"}},
        ""}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
