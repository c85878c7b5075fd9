#pragma once

// Writes a document back as UTF-8 text, laying out only its outer levels.
// The document writer (QDomNode::save) indents every line by its nesting
// level, so a hand-made branch a few hundred levels deep comes out a hundred
// times larger than it went in. Here:
// - the children of an element no deeper than `laidOutLevels` - 1 (the root
//   element is level 0) stand on lines of their own, indented `indent`
//   blanks a level, as the document writer lays them out, unless one of them
//   is text: such mixed content is written as it stands, so that no blank is
//   ever added to a text (`<v><!--note-->11</v>` stays so);
// - anything deeper is written as it stands, without a blank or a line break
//   added.
// Text nodes of white space only are dropped when a file is read, so the
// blanks added here are taken away again by the next read: a file written
// here and read again gives the same document, and written once more the
// same bytes. The layout adds at most two indented lines to each element of
// the outer levels. Attributes are written in the order of their names (a
// document keeps no order of its own); texts are escaped as the document
// writer escapes them. The walk keeps its own stack, so depth costs no call
// stack.
//
// Stateless; may be used from several threads on different documents.

#include "core/VeskExport.h"

#include <QByteArray>

class QDomDocument;

namespace Vesk {

class VESK_EXPORT XmlDocumentWriter {
public:
    static QByteArray write(const QDomDocument& document, int indent, int laidOutLevels);
};

} // namespace Vesk
