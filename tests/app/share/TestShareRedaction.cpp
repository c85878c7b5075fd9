// The secrets taken out of a service reply before it goes to log.txt: every
// form the stand-in service can echo them in, and what must stay.

#include "ShareRedaction.h"
#include "ShareTestServer.h"

#include <gtest/gtest.h>

namespace {

struct SecretCase {
    const char* name;
    QString token; // printed form
    QString key;
};

class ShareRedactionForms : public ::testing::TestWithParam<SecretCase> {};

TEST_P(ShareRedactionForms, NoEchoedFormSurvives)
{
    const SecretCase& c = GetParam();
    const QByteArray reply = ShareTestServer::echoReply(c.token.toUtf8(), c.key.toUtf8());
    QByteArray log = ShareRedaction::redactToken(reply, c.token, "<token>");
    log = ShareRedaction::redact(log, c.key, "<key>");
    const QList<QByteArray> tokenForms = ShareTestServer::echoForms(c.token.toUtf8());
    const QList<QByteArray> keyForms = ShareTestServer::echoForms(c.key.toUtf8());
    for (const QByteArray& form : tokenForms + keyForms) {
        ASSERT_TRUE(reply.contains(form)) << form.constData();
        EXPECT_FALSE(log.contains(form)) << form.constData() << "\nin\n" << log.constData();
    }
    // What carried them is still there.
    EXPECT_TRUE(log.startsWith("{\"result\":\"0\",\"msg\":\"repeated back\"")) << log.constData();
    EXPECT_TRUE(log.contains("\"refused: <token> (again)\"")) << log.constData();
    EXPECT_TRUE(log.contains("\"refused: <key> (again)\"")) << log.constData();
    EXPECT_TRUE(log.contains("retry?AccessToken=<token>&x=1")) << log.constData();
}

const QString kRedactionKey = QStringLiteral("1987qopLWNXkeltrapsbz");

INSTANTIATE_TEST_SUITE_P(Secrets, ShareRedactionForms,
    ::testing::Values(SecretCase { "plain", QStringLiteral("\"flickr-token-77\""), kRedactionKey },
        SecretCase { "delimiters", QStringLiteral("\"a&b=c #d %41 e+f\""), kRedactionKey },
        SecretCase { "escaped_quote_backslash_slash", QStringLiteral("\"q\\\"b\\\\s/t\""), kRedactionKey },
        SecretCase { "control_character", QStringLiteral("\"tab\\there\\u0001\""), kRedactionKey },
        SecretCase { "unicode",
            QString::fromUtf8("\"\xc3\xa9t\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80\""), kRedactionKey },
        SecretCase { "number", QStringLiteral("123456789"), kRedactionKey },
        SecretCase { "key_with_delimiters", QStringLiteral("\"t9\""), QString::fromUtf8("k&y=1#2%3+ \xc3\xa9/") }),
    [](const ::testing::TestParamInfo<SecretCase>& info) { return std::string(info.param.name); });

TEST(ShareRedaction, MatchesEachCharacterInAnyOfItsSpellings)
{
    const QString secret = QString::fromUtf8("a \"/\xc3\xa9");
    // One character per spelling, mixed in one appearance.
    EXPECT_EQ(ShareRedaction::redact("x a+\\\"\\/\\u00E9 y", secret, "#"), QByteArray("x # y"));
    EXPECT_EQ(ShareRedaction::redact("x %61%20%22%2f%C3%a9 y", secret, "#"), QByteArray("x # y"));
    EXPECT_EQ(ShareRedaction::redact("x a%20%5C%22\\/%5cu00e9 y", secret, "#"), QByteArray("x # y"));
    // Beyond the basic plane as a surrogate pair.
    EXPECT_EQ(ShareRedaction::redact("<\\ud83d\\uDE00>", QString::fromUtf8("\xf0\x9f\x98\x80"), "#"),
              QByteArray("<#>"));
    // A "%" of the secret itself, as it stands or encoded.
    EXPECT_EQ(ShareRedaction::redact("1%25 and 1% and 1%2525", QStringLiteral("1%25"), "#"),
              QByteArray("# and 1% and #"));
    EXPECT_EQ(ShareRedaction::redact("1%25 and 1%", QStringLiteral("1%"), "#"), QByteArray("# and #"));
}

TEST(ShareRedaction, LeavesOtherTextAlone)
{
    const QByteArray reply = "{\"result\":\"0\",\"msg\":\"tok en refused\"}";
    EXPECT_EQ(ShareRedaction::redact(reply, QStringLiteral("token"), "#"), reply);
    EXPECT_EQ(ShareRedaction::redact(reply, QString(), "#"), reply);
    EXPECT_EQ(ShareRedaction::redactToken(reply, QString(), "#"), reply);
    EXPECT_EQ(ShareRedaction::redactToken(reply, QStringLiteral("\"\""), "#"), reply);
    // A secret cut off at the end of the text is still a secret's part, but
    // no whole appearance: nothing to match.
    EXPECT_EQ(ShareRedaction::redact("abc%4", QStringLiteral("abcd"), "#"), QByteArray("abc%4"));
}

} // namespace
