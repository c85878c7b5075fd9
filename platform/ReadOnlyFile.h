#pragma once

// A regular file opened once for reading, for a chain of readers that must
// all read the same file: the checks a picture file passes and the decoder
// that follows them. Each of them reading the file by its name would open
// it again, and a file renamed over that name meanwhile (by a sync client,
// a tethering tool, anyone who can write the folder), or a named pipe put
// in its place, would reach the decoder without having passed the checks.
// Here the name is opened once, as openRegularFile opens it (RegularFile.h:
// only a regular file, never waiting on a pipe), and every reader reads
// through that one descriptor.
//
// The size is taken at the open, and no read goes past it: a file still
// being written reads the same to every reader, and one cut short
// meanwhile reads short. Reads are positioned (pread), so readers keep
// positions of their own and never move each other's.
//
// Moves, never copies; the object is one thread's, its reads may come from
// any thread (they share no file offset).

#include "Descriptor.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace Platform {

class ReadOnlyFile {
public:
    // Not open; openError() 0.
    ReadOnlyFile() = default;
    ReadOnlyFile(ReadOnlyFile&&) = default;
    ReadOnlyFile& operator=(ReadOnlyFile&&) = default;
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    // The regular file at `path` (symbolic links followed). When it cannot
    // be opened the object is not open and openError() says why; its name
    // is `path` either way.
    static ReadOnlyFile open(const QString& path);
    // `bytes` read as a file of their own, named `name`: a picture that a
    // library makes in memory of part of a file (a camera raw file's
    // preview), for the readers of files. It has no descriptor.
    static ReadOnlyFile inMemory(QByteArray bytes, const QString& name);

    bool isOpen() const { return m_fd.valid() || m_inMemory; }
    // 0 when open; otherwise the errno of the failed open, or
    // NotRegularFile (RegularFile.h) for a pipe, a device or a socket.
    int openError() const { return m_error; }
    // openErrorString (RegularFile.h) of openError(): empty when open.
    QString openErrorString() const;
    // The path it was opened by: for messages, and for the guesses that go
    // by a file's name (its extension). Never opened again.
    const QString& name() const { return m_name; }
    // Bytes, as the file held when it was opened; 0 when not open.
    std::uint64_t size() const { return m_size; }
    // For readers that read by descriptor themselves (pread only: the file
    // offset is nobody's); -1 when not open, or in memory.
    int descriptor() const { return m_fd.get(); }

    // Up to `count` bytes at `offset` into `out`, none past size(): how
    // many were read (fewer at the end, or where the file has been cut
    // short since), or -1 when the system refuses the read.
    std::int64_t readAt(std::uint64_t offset, void* out, std::size_t count) const;

    // Exactly `count` bytes at `offset`; false when the file does not hold
    // them (or they cannot be read).
    bool readExactly(std::uint64_t offset, void* out, std::size_t count) const;

    // The same as a byte array; empty when the file does not hold them all
    // (nothing is allocated for bytes it does not hold), or when `count` is
    // 0 or more than a byte array holds.
    QByteArray readBytes(std::uint64_t offset, std::uint64_t count) const;

private:
    Descriptor m_fd;
    bool m_inMemory = false;
    QByteArray m_bytes; // in memory
    QString m_name;
    std::uint64_t m_size = 0;
    int m_error = 0;
};

} // namespace Platform
