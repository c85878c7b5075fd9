/*
 * Keeps one access token per tab in the user settings, sealed with AES-256-GCM under a random key
 * that lies in a file of its own beside the settings file. write fetches or makes the key, seals
 * the token and stores the text; read reverses this and also seals tokens it finds in the clear.
 * All tabs share the one key, so losing or replacing that file makes every sealed token
 * unreadable. Failures come back as empty values or false, which the callers take as having no
 * token.
 */
#include "ShareTokenStore.h"

#include "RegularFile.h"
#include "UserSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

namespace {

// Tells sealed values from clear ones. With a different prefix here, read would take the values
// already sealed for clear tokens and seal them a second time.
const char kPrefix[] = "enc1:";
constexpr int kKeyBytes = 32;
constexpr int kNonceBytes = 12;
constexpr int kTagBytes = 16;
const QString kGroup = QStringLiteral("veverudarevaro");

// Frees the context on every return, including those out of the middle of the long condition
// chains below.
struct CipherDeleter {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using Cipher = std::unique_ptr<EVP_CIPHER_CTX, CipherDeleter>;

} // namespace

// The name is both the settings key and the authenticated data of the seal, so renaming one makes
// the token stored under it unreadable.
QString ShareTokenStore::keyName(int tab)
{
    switch (tab) {
    case 0: return QStringLiteral("flickrToken");
    case 1: return QStringLiteral("facebookToken");
    case 2: return QStringLiteral("twitterToken");
    default: return {};
    }
}

QString ShareTokenStore::keyFilePath()
{
    const QFileInfo settings(UserSettings::filePath());
    // Only the last suffix is replaced: settings in "a.b.ini" give "a.b.tokenkey" in the same
    // folder.
    return settings.absolutePath() + QLatin1Char('/') + settings.completeBaseName() + QStringLiteral(".tokenkey");
}

QByteArray ShareTokenStore::loadKey(bool create)
{
    const QString path = keyFilePath();
    // A pipe, a device or a socket at the key's name is neither waited on
    // nor replaced: there is no key.
    int error = 0;
    const Platform::Descriptor fd = Platform::openRegularFile(QFile::encodeName(path).constData(), &error);
    if (Platform::isNotRegularFile(error))
        return {};
    QFile file;
    if (fd.valid() && file.open(fd.get(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) {
        // One byte more than a key is asked for, so that a longer file shows up as 33 bytes and is
        // refused instead of being cut to 32. With create set, a file of the wrong length is
        // replaced by a new key.
        const QByteArray key = file.read(kKeyBytes + 1);
        if (key.size() == kKeyBytes)
            return key;
    }
    if (!create)
        return {};
    QByteArray key(kKeyBytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), kKeyBytes) != 1)
        return {};
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return {};
    // Written under a temporary name that only the user can read, then
    // renamed into place: the key is never readable by others, not even
    // for a moment.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return {};
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (out.write(key) != kKeyBytes || !out.commit())
        return {};
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return key;
}

// The result is the prefix and the base64 of nonce, ciphertext and tag in that order, which open
// relies on when it cuts them apart. A 20-byte token gives 12 + 20 + 16 = 48 bytes, so 64 base64
// characters and 69 with the prefix. Empty on any failure, a missing key included.
QByteArray ShareTokenStore::seal(const QByteArray& key, const QString& keyName, const QByteArray& plain)
{
    if (key.size() != kKeyBytes)
        return {};
    // GCM must not see the same nonce twice under one key, so each seal draws a new one and stores
    // it with the text.
    QByteArray nonce(kNonceBytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(nonce.data()), kNonceBytes) != 1)
        return {};
    const QByteArray aad = keyName.toUtf8();
    Cipher ctx(EVP_CIPHER_CTX_new());
    QByteArray cipher(plain.size(), '\0');
    QByteArray tag(kTagBytes, '\0');
    int len = 0, tail = 0;
    const auto* k = reinterpret_cast<const unsigned char*>(key.constData());
    const auto* n = reinterpret_cast<const unsigned char*>(nonce.constData());
    // The order matters: the nonce length is set before key and nonce are loaded, and the name
    // goes in, with a null output, before the token. The second update overwrites len, so the
    // final call is offset by the ciphertext length alone. GCM adds no padding, so the ciphertext
    // is as long as the token.
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) != 1
        || EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, k, n) != 1
        || EVP_EncryptUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char*>(aad.constData()),
                             aad.size()) != 1
        || EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(cipher.data()), &len,
                             reinterpret_cast<const unsigned char*>(plain.constData()), plain.size()) != 1
        || EVP_EncryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(cipher.data()) + len, &tail) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, tag.data()) != 1)
        return {};
    return QByteArray(kPrefix) + (nonce + cipher + tag).toBase64();
}

bool ShareTokenStore::open(const QByteArray& key, const QString& keyName, const QByteArray& sealed, QByteArray* plain)
{
    if (key.size() != kKeyBytes || !sealed.startsWith(kPrefix))
        return false;
    // sizeof counts the terminating zero, hence the 1 taken off to skip the 5 prefix characters.
    // Without the abort option, Qt would skip invalid characters and decode the rest.
    const auto decoded = QByteArray::fromBase64Encoding(sealed.mid(int(sizeof(kPrefix)) - 1),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    // At least 28 bytes must be there, or the nonce and tag cut out below would overlap.
    if (!decoded || decoded.decoded.size() < kNonceBytes + kTagBytes)
        return false;
    const QByteArray& bytes = decoded.decoded;
    const QByteArray nonce = bytes.left(kNonceBytes);
    QByteArray tag = bytes.right(kTagBytes);
    const QByteArray cipher = bytes.mid(kNonceBytes, bytes.size() - kNonceBytes - kTagBytes);
    const QByteArray aad = keyName.toUtf8();
    QByteArray out(cipher.size(), '\0');
    int len = 0, tail = 0;
    Cipher ctx(EVP_CIPHER_CTX_new());
    const auto* k = reinterpret_cast<const unsigned char*>(key.constData());
    const auto* n = reinterpret_cast<const unsigned char*>(nonce.constData());
    // The tag has to be set before the final call, which is where it is checked. It fails for a
    // wrong key, altered bytes or a value moved from another tab's name.
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) != 1
        || EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, k, n) != 1
        || EVP_DecryptUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char*>(aad.constData()),
                             aad.size()) != 1
        || EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &len,
                             reinterpret_cast<const unsigned char*>(cipher.constData()), cipher.size()) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, tag.data()) != 1
        || EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + len, &tail) != 1)
        return false;
    *plain = out;
    return true;
}

QString ShareTokenStore::read(int tab)
{
    const QString name = keyName(tab);
    if (name.isEmpty())
        return {};
    auto settings = UserSettings::open();
    settings->beginGroup(kGroup);
    const QByteArray stored = settings->value(name).toString().toUtf8();
    settings->endGroup();
    if (stored.isEmpty())
        return {};
    if (!stored.startsWith(kPrefix)) {
        // Stored in the clear by an earlier version: the token itself. Seal
        // it now so that it does not stay readable.
        const QString token = QString::fromUtf8(stored);
        // The result is not looked at: the caller gets the token this time even if sealing fails,
        // in which case write removes the stored entry.
        write(tab, token);
        return token;
    }
    QByteArray plain;
    // No key is created for reading, as a new one could not open what another sealed. An empty key
    // fails the length check in open, and the stored value stays in place.
    if (!open(loadKey(false), name, stored, &plain))
        return {};
    return QString::fromUtf8(plain);
}

bool ShareTokenStore::write(int tab, const QString& token)
{
    const QString name = keyName(tab);
    if (name.isEmpty())
        return false;
    auto settings = UserSettings::open();
    settings->beginGroup(kGroup);
    if (token.isEmpty()) {
        settings->remove(name);
    } else {
        // A key that could not be loaded or made arrives empty and makes seal return empty, so the
        // one check below covers both steps.
        const QByteArray sealed = seal(loadKey(true), name, token.toUtf8());
        if (sealed.isEmpty()) {
            // Better no token than one in the clear: the page offers its
            // login again.
            settings->remove(name);
            settings->endGroup();
            settings->sync();
            return false;
        }
        settings->setValue(name, QString::fromLatin1(sealed));
    }
    settings->endGroup();
    settings->sync();
    // status is asked after sync, so that an error in writing the settings out is reported too.
    return settings->status() == QSettings::NoError;
}
