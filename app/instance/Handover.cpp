/*
 * Packs a path into a length-prefixed block, unpacks such a block with strict checks, and sends
 * one over a local socket. encodeHandover() and decodeHandover() must use the same stream version
 * and length rules, since the two ends run in different processes. handoverBlockSize() serves a
 * receiver that is still collecting bytes as well as decodeHandover(), which compares its answer
 * with the real size.
 */
#include "Handover.h"

#include "InstanceGuard.h"

#include <QDataStream>
#include <QLocalSocket>
#include <QThread>

namespace {

constexpr int kLengthBytes = 2;
constexpr int kTextLengthBytes = 4;
constexpr quint32 kNullText = 0xFFFFFFFFu;

} // namespace

QString handoverServerName()
{
    const QString folder = runtimeFolder();
    return folder.isEmpty() ? QStringLiteral("HDR") : folder + QStringLiteral("/HDR");
}

// The longest path that fits has 32765 UTF-16 units: 4 + 65530 = 65534.
QByteArray encodeHandover(const QString& path)
{
    // The 16-bit length counts the text's 4-byte length and its UTF-16 bytes.
    if (qint64(kTextLengthBytes) + 2 * qint64(path.size()) > 0xFFFF)
        return QByteArray();
    QByteArray block;
    QDataStream out(&block, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_8);
    out << quint16(0) << path;
    out.device()->seek(0);
    // Overwrites the placeholder zero now that the size is known. For "/a" the block has 2 + 4 + 4
    // = 10 bytes, so 8 is stored.
    out << quint16(block.size() - kLengthBytes);
    return block;
}

int handoverBlockSize(const QByteArray& received)
{
    if (received.size() < kLengthBytes)
        return 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(received.constData());
    return kLengthBytes + ((int(bytes[0]) << 8) | int(bytes[1]));
}

std::optional<QString> decodeHandover(const QByteArray& block)
{
    const int size = handoverBlockSize(block);
    if (size < kLengthBytes + kTextLengthBytes || block.size() != size)
        return std::nullopt;
    const auto* bytes = reinterpret_cast<const unsigned char*>(block.constData()) + kLengthBytes;
    const quint32 textBytes = (quint32(bytes[0]) << 24) | (quint32(bytes[1]) << 16) | (quint32(bytes[2]) << 8)
                              | quint32(bytes[3]);
    const int rest = size - kLengthBytes - kTextLengthBytes;
    // Tested before the parity check, which would reject the null marker because it is odd.
    if (textBytes == kNullText)
        return rest == 0 ? std::optional<QString>(QString()) : std::nullopt;
    if (textBytes % 2 != 0 || textBytes != quint32(rest))
        return std::nullopt;
    // The lengths agree, so QDataStream reads exactly the text.
    QDataStream in(block);
    in.setVersion(QDataStream::Qt_4_8);
    quint16 length = 0;
    QString text;
    in >> length >> text;
    if (in.status() != QDataStream::Ok)
        return std::nullopt;
    return text;
}

bool sendHandover(const QString& serverName, const QString& path, int connectMs, int pauseMs)
{
    QLocalSocket socket;
    socket.connectToServer(serverName, QIODevice::ReadWrite);
    if (!socket.waitForConnected(connectMs))
        return false;
    // A path too long to encode also gives an empty block; nothing is written then, yet the result
    // is still true because the connection succeeded.
    const QByteArray block = path.isEmpty() ? QByteArray() : encodeHandover(path);
    if (!block.isEmpty()) {
        // The running window reads the block when its own connection handler
        // has run; the pause leaves it that time.
        QThread::msleep(pauseMs);
        socket.write(block);
        socket.flush();
        // Ends when everything is written or when one wait of a second brings no progress.
        while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(1000)) {
        }
    }
    socket.disconnectFromServer();
    // The socket may have closed at once; waiting makes sense only while it is still closing.
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(1000);
    return true;
}
