// The hand-over block a second instance sends to the running one, and its
// sending over a local socket.

#include "Handover.h"

#include <gtest/gtest.h>

#include <QDataStream>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>

namespace {

// Pins down the hand-over block byte by byte, then sends it through a real local socket. The first
// tests encode a path and check its layout, its round trip and its size limit; a table of damaged
// blocks must decode to nothing. The last tests start a QLocalServer in a temporary folder, so
// each has its own socket name, and call the sender and the server in turn on one thread.
QByteArray hex(const char* text) { return QByteArray::fromHex(text); }

} // namespace

TEST(Handover, EightCharacterPathIsLengthTextLengthThenUtf16BigEndian)
{
    const QByteArray block = encodeHandover(QStringLiteral("C:/a.jpg"));
    // Two bytes of block length, four of text length, then two per character. The first field does
    // not count itself: 4 + 16 = 20 = 0x14, while the text length is 16 = 0x10 bytes, not 8
    // characters.
    ASSERT_EQ(block.size(), 2 + 4 + 16);
    EXPECT_EQ(block.left(6), hex("0014" "00000010"));
    EXPECT_EQ(block.mid(6), hex("0043" "003a" "002f" "0061" "002e" "006a" "0070" "0067"));
    EXPECT_EQ(handoverBlockSize(block), block.size());
    // One byte is half of the length field, so no size can be told yet and the answer is 0.
    EXPECT_EQ(handoverBlockSize(block.left(1)), 0);
}

TEST(Handover, DecodingRoundTrips)
{
    for (const QString& path : {QStringLiteral("/home/ana/Pictures/bracket 1/IMG_0001.CR2"),
                                QStringLiteral("/tmp/\u00e9t\u00e9/\u6771\u4eac.jpg"), QStringLiteral("x")}) {
        const std::optional<QString> decoded = decodeHandover(encodeHandover(path));
        ASSERT_TRUE(decoded.has_value()) << path.toStdString();
        EXPECT_EQ(*decoded, path);
    }
}

TEST(Handover, BlockMatchesWhatQtDataStreamWrites)
{
    // The running window may read with QDataStream just as well.
    const QByteArray block = encodeHandover(QStringLiteral("/p/q.tif"));
    QDataStream in(block);
    // The stream version is fixed so that the reading does not depend on the default of the Qt in
    // use.
    in.setVersion(QDataStream::Qt_4_8);
    quint16 length = 0;
    QString text;
    in >> length >> text;
    EXPECT_EQ(length, block.size() - 2);
    EXPECT_EQ(text, QStringLiteral("/p/q.tif"));
}

TEST(Handover, LongestPathFitsAndOneMoreIsNotSent)
{
    // The 16-bit length must cover the text length field too: (65535 - 4) / 2 = 32765 characters,
    // giving a length of 65534. One more character would need 65536, which no longer fits.
    const int longest = (0xFFFF - 4) / 2;
    const QByteArray block = encodeHandover(QString(longest, QLatin1Char('a')));
    ASSERT_EQ(block.size(), 2 + 4 + 2 * longest);
    EXPECT_EQ(decodeHandover(block)->size(), longest);
    EXPECT_TRUE(encodeHandover(QString(longest + 1, QLatin1Char('a'))).isEmpty());
}

struct BadBlock {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    QByteArray block;
};

class HandoverBadBlock : public ::testing::TestWithParam<BadBlock> { };

TEST_P(HandoverBadBlock, DecodesToNothing)
{
    EXPECT_FALSE(decodeHandover(GetParam().block).has_value());
}

// Most rows break one rule. In TextLongerThanTheBlock the 8 announced bytes are there, 4 + 4, but
// the text claims 16. HugeTextLength is even, so it passes a parity check, and adding 4 to it
// would overflow a signed 32-bit integer.
INSTANTIATE_TEST_SUITE_P(
    Blocks, HandoverBadBlock,
    ::testing::Values(BadBlock{"Empty", QByteArray()}, BadBlock{"OneByte", hex("00")},
                      BadBlock{"OnlyTheLength", hex("0014")},
                      BadBlock{"CutInTheTextLength", hex("0014" "0000")},
                      BadBlock{"CutInTheText", hex("0014" "00000010" "0043003a")},
                      BadBlock{"TextLongerThanTheBlock", hex("0008" "00000010" "00430044")},
                      BadBlock{"TextShorterThanTheBlock", hex("000a" "00000002" "004300440045")},
                      BadBlock{"OddTextLength", hex("0007" "00000003" "004300")},
                      BadBlock{"BytesAfterTheBlock", hex("0006" "00000002" "0043" "ff")},
                      BadBlock{"NullTextWithBytes", hex("0006" "ffffffff" "0043")},
                      BadBlock{"HugeTextLength", hex("0006" "7ffffffe" "0043")}),
    [](const ::testing::TestParamInfo<BadBlock>& info) { return std::string(info.param.name); });

TEST(Handover, NullTextDecodesToAnEmptyPath)
{
    // QDataStream writes a null QString as the length 0xffffffff with no text bytes, so a block
    // length of 4 is complete.
    const std::optional<QString> decoded = decodeHandover(hex("0004" "ffffffff"));
    ASSERT_TRUE(decoded.has_value());
    EXPECT_TRUE(decoded->isEmpty());
}

TEST(Handover, ServerNameLiesInTheRuntimeFolder)
{
    const QString name = handoverServerName();
    EXPECT_TRUE(name.endsWith(QStringLiteral("/HDR")));
    EXPECT_TRUE(QDir::isAbsolutePath(name));
}

TEST(Handover, SendingWithoutAServerReportsNoTakeOver)
{
    QTemporaryDir folder;
    EXPECT_FALSE(sendHandover(folder.filePath(QStringLiteral("HDR")), QStringLiteral("/a.jpg"), 100, 0));
}

TEST(Handover, SentBlockArrivesWhole)
{
    QTemporaryDir folder;
    const QString name = folder.filePath(QStringLiteral("HDR"));
    QLocalServer server;
    ASSERT_TRUE(server.listen(name));
    // The kernel accepts the connection; the server picks it up afterwards.
    ASSERT_TRUE(sendHandover(name, QStringLiteral("/pictures/a.jpg"), 1000, 0));
    // No event loop runs here, so the server has to be told to wait before it hands out the
    // connection.
    ASSERT_TRUE(server.waitForNewConnection(2000));
    QLocalSocket* socket = server.nextPendingConnection();
    ASSERT_NE(socket, nullptr);
    // A stream socket keeps no message borders: the block may come in pieces, so reading goes on
    // until 200 ms pass without new data.
    QByteArray received = socket->readAll();
    while (socket->waitForReadyRead(200))
        received += socket->readAll();
    EXPECT_EQ(decodeHandover(received), std::optional<QString>(QStringLiteral("/pictures/a.jpg")));
}

TEST(Handover, WithoutAPathNothingIsSentButTheServerTookOver)
{
    QTemporaryDir folder;
    const QString name = folder.filePath(QStringLiteral("HDR"));
    QLocalServer server;
    ASSERT_TRUE(server.listen(name));
    ASSERT_TRUE(sendHandover(name, QString(), 1000, 0));
    ASSERT_TRUE(server.waitForNewConnection(2000));
    QLocalSocket* socket = server.nextPendingConnection();
    ASSERT_NE(socket, nullptr);
    // The result is ignored because running out of time is a fine outcome here; only the bytes
    // received count.
    socket->waitForReadyRead(200);
    EXPECT_TRUE(socket->readAll().isEmpty());
}
