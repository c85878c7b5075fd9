/*
 * Turns a QDomDocument into bytes in one depth-first pass. The loop in document() visits the
 * current node and writes it, then moves to the first child or the next sibling. Elements with
 * children wait on a stack until their end tag is due. The level and a laid-out flag travel with
 * the position, and the helpers turn them into blanks and line breaks. A document without nodes
 * gives an empty array.
 */
#include "scene/XmlDocumentWriter.h"

#include <QDomDocument>
#include <QTextStream>

#include <algorithm>
#include <vector>

namespace Vesk {

namespace {

class Writer {
public:
    Writer(QByteArray* out, int indent, int laidOutLevels)
        : m_stream(out, QIODevice::WriteOnly)
        , m_indent(std::max(indent, 0))
        , m_laidOutLevels(laidOutLevels)
    {
        // Must come before the first output, since the codec decides how later characters become
        // bytes.
        m_stream.setCodec("UTF-8");
    }

    void document(const QDomDocument& document)
    {
        // An element whose children are being written: its level, whether
        // it stands laid out among its siblings and whether its children do.
        struct Open {
            QDomElement element;
            int level;
            bool laidOut;
            bool childrenLaidOut;
        };
        // Innermost element last; its size is the current nesting depth.
        std::vector<Open> open;

        QDomNode n = document.firstChild();
        int level = 0;
        // Zero still puts the top-level nodes on lines of their own, but nothing inside the root;
        // a negative value lays out nothing.
        bool laidOut = m_laidOutLevels >= 0;
        for (;;) {
            // A null node means the siblings have run out: close the innermost open element and go
            // on with its next sibling, or stop when none is open.
            if (n.isNull()) {
                if (open.empty())
                    break;
                // A copy, because pop_back() destroys the entry.
                const Open o = open.back();
                open.pop_back();
                // Laid-out children end with a line break, so the end tag starts a new line;
                // otherwise it follows the last child directly.
                if (o.childrenLaidOut)
                    indentation(o.level);
                m_stream << "</" << o.element.tagName() << '>';
                lineBreakAfter(o.laidOut);
                n = o.element.nextSibling();
                level = o.level;
                laidOut = o.laidOut;
                continue;
            }

            switch (n.nodeType()) {
            case QDomNode::ElementNode: {
                const QDomElement e = n.toElement();
                indentationBefore(level, laidOut);
                m_stream << '<' << e.tagName();
                attributes(e);
                if (e.hasChildNodes()) {
                    m_stream << '>';
                    const bool children = laysOutChildren(e, level, laidOut);
                    if (children)
                        m_stream << '\n';
                    // Saved before level and laidOut change to the children's values, as the end
                    // tag and the next sibling need the old ones.
                    open.push_back({e, level, laidOut, children});
                    n = e.firstChild();
                    ++level;
                    laidOut = children;
                    // Skips the step to the next sibling below, which would pass over the
                    // children.
                    continue;
                }
                m_stream << "/>";
                lineBreakAfter(laidOut);
                break;
            }
            case QDomNode::TextNode:
            // Gets no blanks or break: a text child already keeps its parent's children from being
            // laid out.
            case QDomNode::CDATASectionNode:
                // Escaped by the document writer itself.
                n.save(m_stream, -1);
                break;
            case QDomNode::CommentNode: {
                indentationBefore(level, laidOut);
                const QString text = n.nodeValue();
                m_stream << "<!--" << text;
                // A comment may not end in "--->".
                if (text.endsWith(QLatin1Char('-')))
                    m_stream << ' ';
                m_stream << "-->";
                lineBreakAfter(laidOut);
                break;
            }
            case QDomNode::ProcessingInstructionNode: {
                const QDomProcessingInstruction pi = n.toProcessingInstruction();
                // Not indented, as the document writer writes it; no blank
                // before empty data, where one parser would find the end of
                // the target another one does not.
                m_stream << "<?" << pi.target();
                if (!pi.data().isEmpty())
                    m_stream << ' ' << pi.data();
                m_stream << "?>";
                lineBreakAfter(laidOut);
                break;
            }
            case QDomNode::EntityReferenceNode:
                m_stream << '&' << n.nodeName() << ';';
                break;
            default:
                // A document type: the files read here have none.
                break;
            }
            n = n.nextSibling();
        }
        m_stream.flush();
    }

private:
    // Element content only: among text, an added blank would become part of
    // it.
    bool laysOutChildren(const QDomElement& e, int level, bool laidOut) const
    {
        // A false flag passes down to the whole branch. With indent 2 and one laid-out level,
        // <a><b><c/></b></a> puts <b><c/></b> on one line after two blanks.
        if (!laidOut || level >= m_laidOutLevels)
            return false;
        for (QDomNode c = e.firstChild(); !c.isNull(); c = c.nextSibling())
            if (c.isText())
                return false;
        return true;
    }

    void indentation(int level) { m_stream << QString(level * m_indent, QLatin1Char(' ')); }

    void indentationBefore(int level, bool laidOut)
    {
        if (laidOut)
            indentation(level);
    }

    void lineBreakAfter(bool laidOut)
    {
        if (laidOut)
            m_stream << '\n';
    }

    void attributes(const QDomElement& e)
    {
        if (!e.hasAttributes())
            return;
        const QDomNamedNodeMap map = e.attributes();
        std::vector<QDomAttr> list;
        list.reserve(static_cast<size_t>(map.count()));
        for (int i = 0; i < map.count(); ++i)
            list.push_back(map.item(i).toAttr());
        // Names within an element are unique, so the order is fully determined and equal documents
        // give equal bytes.
        std::sort(list.begin(), list.end(),
                  [](const QDomAttr& a, const QDomAttr& b) { return a.name() < b.name(); });
        for (const QDomAttr& a : list) {
            m_stream << ' ';
            // name="value", escaped by the document writer.
            a.save(m_stream, -1);
        }
    }

    QTextStream m_stream;
    int m_indent;
    int m_laidOutLevels;
};

} // namespace

QByteArray XmlDocumentWriter::write(const QDomDocument& document, int indent, int laidOutLevels)
{
    QByteArray bytes;
    // The temporary writer ends with this statement, so its stream is gone before the array is
    // returned.
    Writer(&bytes, indent, laidOutLevels).document(document);
    return bytes;
}

} // namespace Vesk
