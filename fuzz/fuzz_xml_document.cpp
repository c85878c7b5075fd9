// Feeds arbitrary bytes to the guarded reader of the program's XML files
// (project files, pipeline scenes, the presets file). A file it takes is
// also serialised by the document writer, which walks the whole document
// recursively: what the reader lets through must not exhaust the stack
// there either.
// Run: fuzz_xml_document <corpus dir> [seeds dir] -dict=fuzz/scene_file.dict -max_total_time=600

#include "scene/XmlDocumentReader.h"

#include <QByteArray>
#include <QDomDocument>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<int>(size));
    QDomDocument document;
    Vesk::XmlDocumentReader reader;
    if (reader.read(bytes, &document))
        document.toString(3);
    return 0;
}
