#pragma once

// A ReadOnlyFile (ReadOnlyFile.h) as a Qt I/O device, for readers written
// against QIODevice (a header walk that reads a byte at a time, an OpenEXR
// stream): it reads the one open file with a position of its own, ends at
// the size the file had when it was opened, and closes nothing. Opened for
// reading at construction, at position 0.
//
// The file must outlive the device. One thread at a time.

#include <QIODevice>

namespace Platform {

class ReadOnlyFile;

class ReadOnlyFileDevice : public QIODevice {
public:
    explicit ReadOnlyFileDevice(const ReadOnlyFile& file);

    bool isSequential() const override { return false; }
    qint64 size() const override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 maxSize) override;

private:
    const ReadOnlyFile& m_file;
};

} // namespace Platform
