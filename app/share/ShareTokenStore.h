#pragma once

// The sharing services' access tokens in the settings store (group
// "veverudarevaro", keys "flickrToken", "facebookToken", "twitterToken"),
// never in the clear. Each value is sealed with AES-256-GCM under a random
// key kept in a file of its own beside the settings file (mode 0600):
//
//   "enc1:" base64(12-byte nonce | ciphertext | 16-byte tag)
//
// with the key name as associated data, so a value copied under another key
// does not open. A value without the prefix is a token an earlier version
// stored in the clear: it is taken as the token and sealed at once. A sealed
// value that does not open (key file lost, value damaged) reads as no token.
// GUI thread; no token ever reaches a log.

#include <QByteArray>
#include <QString>

class ShareTokenStore {
public:
    // The settings key of a service tab (0 Flickr, 1 Facebook, 2 Twitter);
    // empty for any other index.
    static QString keyName(int tab);
    // The key file: beside the settings file.
    static QString keyFilePath();

    // The token of the tab, or empty text.
    static QString read(int tab);
    // Seals and stores `token` under the tab's key; an empty token removes
    // the key. False when nothing could be stored.
    static bool write(int tab, const QString& token);

    // Sealing as stored, exposed for tests. open() gives false for anything
    // that does not open under `key` and `keyName`.
    static QByteArray seal(const QByteArray& key, const QString& keyName, const QByteArray& plain);
    static bool open(const QByteArray& key, const QString& keyName, const QByteArray& sealed, QByteArray* plain);

private:
    // The 32-byte key; with `create`, made when missing or unusable. None
    // when something other than a regular file (a named pipe) has its name.
    static QByteArray loadKey(bool create);
};
