// Feeds arbitrary bytes to the guarded reader of the program's XML files
// (project files, pipeline scenes, the presets file). A file it takes is
// also serialised by the document writer, which walks the whole document
// recursively: what the reader lets through must not exhaust the stack
// there either. It is written back as the presets file writes it too, and
// that text must read again and write the same bytes once more: a file that
// changed at every save would grow at every save.
// Run: fuzz_xml_document <corpus dir> [seeds dir] -dict=fuzz/scene_file.dict -max_total_time=600

#include "scene/XmlDocumentReader.h"
#include "scene/XmlDocumentWriter.h"

#include <QByteArray>
#include <QDomDocument>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<int>(size));
    QDomDocument document;
    Vesk::XmlDocumentReader reader;
    if (!reader.read(bytes, &document))
        return 0;
    document.toString(3);

    const QByteArray written = Vesk::XmlDocumentWriter::write(document, 3, 4);
    QDomDocument again;
    Vesk::XmlDocumentReader::Limits roomy = Vesk::XmlDocumentReader::DefaultLimits;
    // The layout makes a file larger, and escaping a tab or line break of an
    // attribute five times as long; writing a character for its reference
    // makes it smaller with as many nodes, which lowers their budget; nothing
    // else may keep it from reading.
    roomy.fileBytes = 256 * 1024 * 1024;
    roomy.tokenCharacters *= 8;
    roomy.nodes = INT_MAX;
    if (!Vesk::XmlDocumentReader(roomy).read(written, &again))
        abort();
    if (Vesk::XmlDocumentWriter::write(again, 3, 4) != written)
        abort();
    return 0;
}
