#pragma once

// Opening a file for reading that is sure to be a regular file. Opening a
// named pipe waits until something opens its other end, reading a device
// such as /dev/zero never ends, and a socket cannot be opened at all: a
// reader handed any of these in place of its file would hang or fail
// strangely. Here they are refused with the reason, and nothing is waited
// for: the path is looked at first and never opened unless it is a regular
// file (opening some devices does something by itself), then opened without
// waiting and looked at again through the descriptor, so that a file put in
// its place meanwhile is refused all the same. Symbolic links are followed
// unless the caller asks otherwise.
//
// The descriptor handed back reads in the ordinary blocking way and closes
// on exec. Any thread.

#include "Descriptor.h"

#include <QIODevice>
#include <QString>

#include <cerrno>
#include <cstdint>

class QFile;

namespace Platform {

// Not an errno: the path leads to a named pipe, a device or a socket.
constexpr int NotRegularFile = -1;

// Whether an opening error says the path leads to something other than a
// regular file (a folder, a pipe, a device, a socket).
inline bool isNotRegularFile(int error)
{
    return error == NotRegularFile || error == EISDIR;
}

// The reason for an opening error: "Not a regular file" for NotRegularFile,
// the system's text for an errno ("No such file or directory"), empty for 0.
QString openErrorString(int error);

// `path` (in the file system's encoding) opened read-only: invalid when it
// cannot be opened or is not a regular file, `*error` (when given) then the
// errno (EISDIR for a folder) or NotRegularFile, and 0 on success. With
// `followLinks` false, a symbolic link at `path` is refused (ELOOP).
// `*size` (when given) is the opened file's size in bytes.
Descriptor openRegularFile(const char* path, int* error = nullptr, bool followLinks = true,
                           std::uint64_t* size = nullptr);

// Why `path` leads to something other than a regular file (a folder, a
// named pipe, a device, a socket), as openErrorString says it; empty for a
// regular file, and for a path that cannot be looked at or opened for
// another reason. Nothing but a regular file is opened (and closed again).
QString notRegularFileReason(const QString& path);

// `file` opened for reading with `mode` (ReadOnly, with Text where wanted)
// on the regular file its fileName() leads to; the QFile owns the
// descriptor and closes it. False when that fails, `*reason` (when given)
// then saying why (openErrorString).
bool openRegularFile(QFile& file, QIODevice::OpenMode mode = QIODevice::ReadOnly, QString* reason = nullptr);

} // namespace Platform
