#include "ReadData.h"

#include <opencv2/core/core_c.h>

#include <QByteArray>
#include <QDebug>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <algorithm>

namespace {

constexpr int kIdleMs = 30 * 1000;            // no data for this long: the converter hangs
constexpr qint64 kTotalMs = 10 * 60 * 1000;   // the whole run
constexpr int kLargestSide = 65535;
constexpr qint64 kLargestPicture = qint64(2) << 30;
constexpr int kLongestHeaderField = 32;       // "P6", a number: anything longer is not a header
constexpr int kErrorTextKept = 4096;          // of the converter's complaints, logged

// The converter's standard output, read through blocking calls with an idle
// and an overall deadline. Standard error is kept apart and only logged.
class ConverterPipe
{
public:
    explicit ConverterPipe(QProcess& process)
        : m_process(process)
        , m_total(kTotalMs)
    {
    }

    bool readByte(char* byte) { return readExactly(byte, 1); }

    bool readExactly(char* target, qint64 count)
    {
        while (count > 0) {
            if (m_process.bytesAvailable() == 0 && !waitForData())
                return false;
            const qint64 got = m_process.read(target, count);
            if (got <= 0)
                return false;
            target += got;
            count -= got;
        }
        return true;
    }

    void keepErrors()
    {
        const QByteArray text = m_process.readAllStandardError();
        if (m_errors.size() < kErrorTextKept)
            m_errors += text.left(kErrorTextKept - m_errors.size());
    }

    const QByteArray& errors() const { return m_errors; }

private:
    bool waitForData()
    {
        while (m_process.bytesAvailable() == 0) {
            keepErrors();
            if (m_process.state() == QProcess::NotRunning)
                return false;
            const qint64 left = m_total.remainingTime();
            if (left == 0)
                return false;
            if (!m_process.waitForReadyRead(int(std::min<qint64>(kIdleMs, left)))) {
                // Either the converter ended (its last bytes are read) or it
                // was silent for the whole wait.
                return m_process.bytesAvailable() > 0;
            }
        }
        return true;
    }

    QProcess& m_process;
    QDeadlineTimer m_total;
    QByteArray m_errors;
};

// Reads one header field: the bytes up to `end` (not kept).
bool readField(ConverterPipe& pipe, char end, QByteArray* field)
{
    field->clear();
    char byte = 0;
    while (pipe.readByte(&byte)) {
        if (byte == end)
            return true;
        if (field->size() >= kLongestHeaderField)
            return false;
        field->append(byte);
    }
    return false;
}

// The leading decimal digits of `text` (none: 0), saturating well above any
// accepted size.
qint64 leadingNumber(const QByteArray& text)
{
    qint64 value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        value = std::min<qint64>(value * 10 + (c - '0'), qint64(1) << 40);
    }
    return value;
}

// "P6" LF width SP height LF maximum LF, as the converter writes it; no
// comments, no other white space.
bool readPpmHeader(ConverterPipe& pipe, qint64* width, qint64* height, qint64* maximum)
{
    QByteArray magic, w, h, m;
    if (!readField(pipe, '\n', &magic) || magic != "P6")
        return false;
    if (!readField(pipe, ' ', &w) || !readField(pipe, '\n', &h) || !readField(pipe, '\n', &m))
        return false;
    *width = leadingNumber(w);
    *height = leadingNumber(h);
    *maximum = leadingNumber(m);
    return true;
}

QStringList converterArguments(const QString& path, int quality, int bits, int cameraWhiteBalance)
{
    QStringList arguments {QStringLiteral("-c")};
    if (quality == -1)
        arguments << QStringLiteral("-h");
    else
        arguments << QStringLiteral("-q") << QString::number(quality >= 0 && quality <= 3 ? quality : 0);
    if (bits == 16)
        arguments << QStringLiteral("-4");
    if (cameraWhiteBalance != 0)
        arguments << QStringLiteral("-w");
    // Absolute, so it can never read as an option.
    arguments << path;
    return arguments;
}

void endConverter(QProcess& process)
{
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);
    }
}

IplImage* readPicture(ConverterPipe& pipe, int bits)
{
    qint64 width = 0, height = 0, maximum = 0;
    if (!readPpmHeader(pipe, &width, &height, &maximum)) {
        qDebug("ReadData: the converter sent no P6 header");
        return nullptr;
    }
    const int sampleBytes = bits == 16 ? 2 : 1;
    const qint64 rowBytes = width * 3 * sampleBytes;
    if (width < 1 || width > kLargestSide || height < 1 || height > kLargestSide
        || rowBytes * height > kLargestPicture) {
        qDebug("ReadData: the converter sent a picture of %lld x %lld", width, height);
        return nullptr;
    }

    IplImage* image = cvCreateImageHeader(cvSize(int(width), int(height)), bits == 16 ? IPL_DEPTH_16U : IPL_DEPTH_8U, 3);
    image->align = 1;
    image->widthStep = int(rowBytes);
    image->imageSize = int(rowBytes * height);
    try {
        cvCreateData(image);
    } catch (...) {
        cvReleaseImageHeader(&image);
        throw;
    }
    if (!pipe.readExactly(image->imageData, rowBytes * height)) {
        qDebug("ReadData: the converter stopped before the whole picture");
        cvReleaseImage(&image);
        return nullptr;
    }
    if (bits == 16) {
        // The converter writes big-endian samples.
        auto* bytes = reinterpret_cast<unsigned char*>(image->imageData);
        const qint64 samples = width * height * 3;
        for (qint64 i = 0; i < samples; ++i)
            std::swap(bytes[2 * i], bytes[2 * i + 1]);
    }
    return image;
}

} // namespace

extern "C" IplImage* ReadData(const char* path, int quality, int bits, int cameraWhiteBalance)
{
    if (!path || !*path)
        return nullptr;
    try {
        const QString converter = QStandardPaths::findExecutable(QStringLiteral("dcraw"));
        if (converter.isEmpty()) {
            qDebug("ReadData: no dcraw on PATH");
            return nullptr;
        }
        const QString file = QFileInfo(QFile::decodeName(path)).absoluteFilePath();
        QProcess process;
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.setInputChannelMode(QProcess::ForwardedInputChannel);
        process.setReadChannel(QProcess::StandardOutput);
        process.start(converter, converterArguments(file, quality, bits, cameraWhiteBalance), QIODevice::ReadOnly);
        if (!process.waitForStarted()) {
            qDebug("ReadData: dcraw could not be started");
            return nullptr;
        }
        ConverterPipe pipe(process);
        IplImage* image = readPicture(pipe, bits);
        if (image) {
            // Whole picture read: the converter ends on its own.
            if (!process.waitForFinished(5000))
                endConverter(process);
        } else {
            endConverter(process);
        }
        pipe.keepErrors();
        if (!pipe.errors().isEmpty())
            qDebug("ReadData: dcraw: %s", pipe.errors().constData());
        return image;
    } catch (...) {
        // Nothing may leave a C function: an allocation that fails ends here.
        return nullptr;
    }
}
