#pragma once

// Reads one of the program's own XML files (project files, pipeline scenes,
// the presets file) into a document without trusting its bytes. The files
// are written in UTF-8 and nest a few levels, so anything else is refused
// before a document is built:
// - bytes that are not UTF-8 (UTF-16 and UTF-32 with or without a byte
//   order mark included; a UTF-8 byte order mark is skipped), and a
//   declaration naming any other encoding;
// - a document type declaration: its entities could expand without bound or
//   add nesting;
// - elements nested deeper than the reader's limit: the document parser,
//   the document's destructor and its writer all recurse once per level.
// The nesting is counted on the tokens of a streaming reader, which keeps
// no stack of its own, so the count sees exactly the elements the parser
// will see. Only a file that passes is parsed into the document.
//
// An object is used by one thread at a time.

#include "core/VeskExport.h"

#include <QByteArray>
#include <QString>

class QDomDocument;

namespace Vesk {

class VESK_EXPORT XmlDocumentReader {
public:
    // Far beyond the few levels of the program's files, far below what
    // exhausts a thread's stack.
    static constexpr int DefaultDepthLimit = 256;

    explicit XmlDocumentReader(int depthLimit = DefaultDepthLimit);

    // Parses `bytes` into `document` (without namespace processing; text
    // nodes of white space only are dropped). False when the file is
    // refused or not well-formed: errorMessage(), errorLine() and
    // errorColumn() then tell why and where (line and column are 0 when the
    // refusal has no place, such as bytes that are not UTF-8).
    bool read(const QByteArray& bytes, QDomDocument* document);

    QString errorMessage() const { return m_message; }
    int errorLine() const { return m_line; }
    int errorColumn() const { return m_column; }

private:
    bool fail(const QString& message, qint64 line, qint64 column);

    int m_depthLimit;
    QString m_message;
    int m_line = 0;
    int m_column = 0;
};

} // namespace Vesk
