#pragma once

// Runs one decode of a picture file in the program bounded_decode
// (BoundedDecodeMain.cpp): in a process of its own, with the memory it may
// take bounded, so a reader that allocates whatever a header claims fails
// its row instead of the machine. A test that uses it is set up with
// brivane_use_bounded_decode(<test>) in CMake.

#include <QDir>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <opencv2/core.hpp>

#include <ostream>

namespace TestSupport {

struct BoundedDecode {
    bool finished = false;   // the process ended by itself, in time
    int exitCode = -1;       // 3: the decode went over the bound
    bool read = false;       // an image came back
    cv::Size size;           // its size
    QString fileError;       // the decode's file error, when refused
    QString output;          // what the process wrote, for a failing row

    bool overTheBound() const { return finished && exitCode == 3; }
    bool refused() const { return finished && exitCode == 0 && !read; }
};

inline std::ostream& operator<<(std::ostream& out, const BoundedDecode& d)
{
    // A library may have written a line for every row: the end tells.
    const QString tail = d.output.size() > 2000 ? QStringLiteral("...") + d.output.right(2000) : d.output;
    return out << "finished=" << d.finished << " exit=" << d.exitCode << " read=" << d.read << " size="
               << d.size.width << "x" << d.size.height << " output: " << tail.toStdString();
}

// Decodes `path` (a preview decode when `preview`, else the full picture,
// never shrunk) with at most `megabytes` more memory than the process holds
// at start. Gives up after `timeoutMs` (two minutes unless told), so that a
// reader that never returns fails its row, not the suite.
inline BoundedDecode boundedDecode(const QString& path, bool preview, int megabytes = 400, int timeoutMs = 120000)
{
    BoundedDecode result;
    QProcess process;
    // The loader reads "sRGB.icc" from its working folder, as the program does.
    process.setWorkingDirectory(QStringLiteral(BRIVANE_BIN_DIR));
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral(BOUNDED_DECODE_PROGRAM),
                  {QString::number(megabytes), preview ? QStringLiteral("preview") : QStringLiteral("full"), path});
    if (!process.waitForStarted(30000))
        return result;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(30000);
    } else {
        result.finished = process.exitStatus() == QProcess::NormalExit;
        result.exitCode = process.exitCode();
    }
    result.output = QString::fromLocal8Bit(process.readAll());
    for (const QString& line : result.output.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("image "))) {
            const QStringList sides = line.mid(6).split(QLatin1Char('x'));
            if (sides.size() == 2) {
                result.read = true;
                result.size = cv::Size(sides[0].toInt(), sides[1].toInt());
            }
        } else if (line.startsWith(QLatin1String("refused "))) {
            result.fileError = line.mid(8);
        }
    }
    return result;
}

} // namespace TestSupport
