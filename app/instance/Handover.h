#pragma once

// The hand-over from a second start of the program to the running one: the
// second instance connects to the running window's local server and writes
// its first command-line argument (a file path) as one block, in Qt's data
// stream byte order (big-endian, stream version Qt_4_8):
//
//   0  2  unsigned 16-bit length of the rest of the block
//   2  4  unsigned 32-bit length of the text in bytes (0xFFFFFFFF: null text)
//   6  n  the text, UTF-16 big-endian
//
// The server lives in the user's private runtime folder, so only the user's
// own processes reach it (the window's server also sets
// QLocalServer::UserAccessOption).

#include <QByteArray>
#include <QString>

#include <optional>

// "<runtime folder>/HDR" (absolute); "HDR" when there is no runtime folder.
QString handoverServerName();

// The block for `path`; empty when the path is too long for the 16-bit
// length (such a path is not sent).
QByteArray encodeHandover(const QString& path);

// The whole size (2 + length) of the block that `received` begins with;
// 0 while fewer than two bytes have arrived. Lets a server read until the
// block is complete.
int handoverBlockSize(const QByteArray& received);

// The path of one whole block. Nothing when the block is truncated, carries
// bytes after its end, or its lengths disagree (text length not 4 less than
// the block length, odd, or past the end). A null text decodes to an empty
// path, which opens nothing.
std::optional<QString> decodeHandover(const QByteArray& block);

// Second-instance side: connects to `serverName` (waiting at most
// `connectMs`). Not connected: false. Connected: when `path` is not empty,
// waits `pauseMs`, writes its block and waits for it to be written; returns
// true (the running instance took over, also without a path).
bool sendHandover(const QString& serverName, const QString& path, int connectMs = 100, int pauseMs = 500);
