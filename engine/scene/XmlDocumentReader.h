#pragma once

// Reads one of the program's own XML files (project files, pipeline scenes,
// the presets file) into a document without trusting its bytes. The files
// are written in UTF-8, are small and nest a few levels, so anything else is
// refused before a document is built:
// - a file larger than its kind's limit (read no further than one byte past
//   it);
// - bytes that are not UTF-8 (UTF-16 and UTF-32 with or without a byte
//   order mark included; a UTF-8 byte order mark is skipped), and a
//   declaration naming any other encoding;
// - a document type declaration: its entities could expand without bound or
//   add nesting;
// - one piece of markup or text (a tag with its attributes, a run of text, a
//   comment) longer than the token limit: the streaming parser compares each
//   attribute of a start tag with every earlier one when the tag ends, so
//   one tag of 100,000 attributes would take it most of a minute;
// - a start tag with more attributes than the attribute limit: that
//   comparison costs the square of a tag's attributes, so a file of many
//   tags each as wide as the token limit allows (a thousand tags of 674
//   attributes in 4 MiB) would still take seconds; a tag is refused as soon
//   as the parser has read it;
// - elements nested deeper than the depth limit: the document parser, the
//   document's destructor and its writer all recurse once per level;
// - more nodes than the budget of its size allows (elements, attributes,
//   texts, comments and processing instructions; an attribute, or an element
//   nested deeper than 16 levels, counting as two): building and freeing the
//   document costs about the same for each (an attribute about three times
//   what an element does, an element deep in a long branch twice), and a
//   file of tiny elements holds several times the nodes of a real file of
//   its size, which made it cost seconds where real files take a tenth;
// - after the root element, anything but comments, processing instructions
//   and white space (all that XML allows there), and these are held to the
//   same limits as the body.
// The nesting, the pieces and the nodes are measured on the tokens of a
// streaming reader, which keeps no stack of its own, so the check sees
// exactly what the parser will see. The reader is fed the text a little at
// a time, and a piece that is still open past the token limit, or the node
// that goes past the budget, is refused before the reader reaches its end.
// Only a file that passes is parsed into the document, each character
// reference above U+FFFF given to the parser as the character itself (it
// keeps only 16 bits of such a reference: &#x1F600; would read as U+F600).
// Its errors, and the refusals above, are placed in the file as an editor
// shows it: a column counts characters, so a character above U+FFFF before
// the place on its line counts once (the parsers count it twice, in UTF-16
// units), and a reference counts as long as it is written, not as one
// character.
//
// An object is used by one thread at a time.

#include "core/VeskExport.h"

#include <QByteArray>
#include <QString>

class QDomDocument;
class QIODevice;

namespace Vesk {

class VESK_EXPORT XmlDocumentReader {
public:
    struct Limits {
        qint64 fileBytes;    // the whole file, in bytes
        int tokenCharacters; // one piece of markup or text, in UTF-16 units
        int depth;           // levels of elements
        int attributes;      // attributes of one start tag
        // The budget of nodes (elements, attributes, texts other than white
        // space, comments and processing instructions, an attribute or an
        // element deeper than 16 levels counting as two): `nodes`, and
        // `nodesPerKiB` more for each 1,024 bytes of the file.
        int nodes;
        int nodesPerKiB;
    };

    // For project files and pipeline scenes: the shipped scenes take ten
    // kilobytes and their longest line about a hundred characters. The depth
    // is far beyond the few levels of any of the program's files and far
    // below what exhausts a thread's stack. The program's files carry at most
    // five attributes on a tag (a custom property's id, type, value, fields
    // and options); 64 leave room for hand-made ones, while tags of 64 filling
    // 8 MiB cost the parser's comparisons about half a second.
    // The budget of nodes grows with the file: one flat budget that lets
    // 8 MiB of real scenes through would let 1 MiB of tiny elements cost
    // several times a real scene of that size. The program's own scenes and
    // projects hold 60 to 110 nodes a KiB (no line of them more than 140),
    // which 144 a KiB and 1,024 more leave room for, while the costliest
    // files that still read (tags of 64 attributes spaced out to the budget)
    // take about twice as long as scenes of the shipped pipelines' objects
    // (99 ms against 48 ms at 1 MiB, 353 ms against 197 ms at 4 MiB, release
    // build); a scene of tiny elements filling 8 MiB, which took 0.79 s (3.8 s
    // on a busy machine), is refused in 0.12 s.
    static constexpr Limits DefaultLimits{8 * 1024 * 1024, 16 * 1024, 256, 64, 1024, 144};

    explicit XmlDocumentReader(const Limits& limits = DefaultLimits);

    // Parses `bytes` into `document` (without namespace processing; text
    // nodes of white space only are dropped). False when the file is
    // refused or not well-formed: errorMessage(), errorLine() and
    // errorColumn() then tell why and where (line and column are 0 when the
    // refusal has no place, such as bytes that are not UTF-8).
    bool read(const QByteArray& bytes, QDomDocument* document);

    // The same for the rest of an open `device`, of which no more than one
    // byte past the file limit is read. False also when the device fails;
    // deviceFailed() then tells the two apart.
    bool read(QIODevice* device, QDomDocument* document);

    QString errorMessage() const { return m_message; }
    int errorLine() const { return m_line; }
    int errorColumn() const { return m_column; }
    bool deviceFailed() const { return m_deviceFailed; }

private:
    bool fail(const QString& message, qint64 line, qint64 column);
    bool checkTokens(const QString& text, qint64 nodeBudget);

    Limits m_limits;
    QString m_message;
    int m_line = 0;
    int m_column = 0;
    bool m_deviceFailed = false;
};

} // namespace Vesk
