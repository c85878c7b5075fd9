/*
 * Describes the image importer type, builds its nodes and routes import messages to an engine's
 * log. The import log is shared between factories, each passing itself as the key for its sink:
 * the constructor offers a sink, an importer's run that is not a preview makes its own factory's
 * sink current, and the destructor withdraws it.
 */
#include "scene/CImageImporterFactory.h"

#include "scene/CBase.h"
#include "scene/CBuiltinFactories.h"
#include "scene/CImageImporter.h"
#include "scene/CLog.h"
#include "picturefiles/ImageImportProgress.h"

namespace Vesk {

namespace {

const CBuiltinFactories::Slot imageImporterSlot(BFS_IMAGE_IMPORTER, [](CBase* base) -> CBaseObjectFactory* {
    return new CImageImporterFactory(base, nullptr);
});

// Forwards import messages to an engine log; the log outlives the sink,
// because the factory that installed the sink removes it first.
ImportLogSink sinkFor(CLog* log)
{
    // Without a base or a log the sink is empty, and it is still handed on to the import log
    // calls.
    if (!log)
        return ImportLogSink();
    return [log](const QString& text, int level, int channel) {
        log->logMessage(text, static_cast<ELogMessageLevel>(level), channel, QString());
    };
}

CLog* logOf(CBase* base)
{
    return base ? base->getLog() : nullptr;
}

} // namespace

CImageImporterFactory::CImageImporterFactory(CBase* base, void* param)
    : CNodeFactory(base, param)
{
    m_typeName = QStringLiteral("ImageImporter");
    m_typeDisplayName = QStringLiteral("Image Importer");
    m_objectType = ObjectType;
    m_addToObjectList = true;
    m_requirePlacement = true;
    m_icon = QStringLiteral("images/pginstance.svg");
    m_capabilities = 4095;

    // Unlike the other definitions here, the two source sizes have false as their second flag. The
    // importer writes them itself from the decoded picture: one of 6000 columns and 4000 rows
    // gives 6000 and 4000.
    addPropertyDefinition("source_width", "Source Width", "image souce width", PT_INT, true, false, true);
    addPropertyDefinition("source_height", "Source Height", "image source height", PT_INT, true, false, true);
    CPropertyDef* target = addPropertyDefinition("target_name", "Target Name", "target image entity name",
                                                 PT_STRING, true, true, true);
    target->setOptions(getEntityNameOptions());
    addPropertyDefinition("source_path", "Source Path", "source image path", PT_STRING, true, true, true);
    addPropertyDefinition("adjust_target_size", "Adjust Target Size", "auto adjust target image size", PT_BOOL,
                          true, true, true);
    addPropertyDefinition("alignment", "Alignment", "auto alignment when import multiple images", PT_BOOL, true,
                          true, true);
    // Placement uses the target sizes only while adjust_target_size is true; otherwise the picture
    // is resized to the entity's first picture.
    addPropertyDefinition("target_width", "Target Width",
                          "image target width, only valid when auto adjust target image size", PT_INT, true, true,
                          true);
    addPropertyDefinition("target_height", "Target Height",
                          "image target height, only valid when auto adjust target image size", PT_INT, true, true,
                          true);
    addPropertyDefinition("read_preview", "Read Preview", "read only preview", PT_BOOL, true, true, true);
    addPropertyDefinition("read_32f", "Read 32F", "read with 32 float format", PT_BOOL, true, true, true);
    addPropertyDefinition("colorspace", "colorspace", "colorspace value", PT_INT, true, true, true);
    addPropertyDefinition("intent", "intent", "colortrans intent value", PT_INT, true, true, true);
    addPropertyDefinition("skip", "skip", "read skip value", PT_INT, true, true, true);
    // The capital W and H belong to the names: the importer creates its properties with the same
    // spelling, so change both places together.
    addPropertyDefinition("screen_Width", "screenWidth", "screen width value", PT_INT, true, true, true);
    addPropertyDefinition("screen_Height", "screen height", "screen height value", PT_INT, true, true, true);

    // The node factory hides the layer; importers show it again.
    if (CPropertyDef* layer = findPropertyDefinition(QStringLiteral("layer")))
        layer->setAccess(true, true);

    // With engines A and B built in that order, A's sink stays installed until an importer of B
    // runs; destroying A after that leaves B's sink in place.
    setImportLogIfUnset(this, sinkFor(logOf(base)));
}

CImageImporterFactory::~CImageImporterFactory()
{
    // Only when this factory's sink is the one installed.
    clearImportLog(this);
}

CBaseObjectFactory* CImageImporterFactory::duplicate(void* param)
{
    auto* copy = new CImageImporterFactory(getBase(), param);
    copy->setTypeID(m_typeId);
    return copy;
}

CBaseObject* CImageImporterFactory::createObject(CBaseObject** parent, PropertyValueMap& values)
{
    // The importer's constructor is protected and this class is its friend. The factory pointer
    // given here is the one work() casts back to reach makeImportLogCurrent.
    return setUpNode(new CImageImporter(getBase(), this), parent, values, QStringLiteral("ImageImporter"));
}

// Called by the importer while it holds the import lock, so the sink does not change under another
// locked import. The log is looked up afresh on each call.
void CImageImporterFactory::makeImportLogCurrent()
{
    setImportLog(this, sinkFor(logOf(getBase())));
}

} // namespace Vesk
