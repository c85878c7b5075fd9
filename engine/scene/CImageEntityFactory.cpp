/*
 * Describes the image entity type to the engine and builds its nodes. The slot constant pairs
 * BFS_IMAGE_ENTITY with a function that makes the factory for a given base; the constructor then
 * fills in the type's identity and property definitions, and createObject passes each new entity
 * to setUpNode, which takes the parent, the values and the base name.
 */
#include "scene/CImageEntityFactory.h"

#include "scene/CBuiltinFactories.h"
#include "scene/CImageEntity.h"

namespace Vesk {

namespace {

const CBuiltinFactories::Slot imageEntitySlot(BFS_IMAGE_ENTITY, [](CBase* base) -> CBaseObjectFactory* {
    return new CImageEntityFactory(base, nullptr);
});

} // namespace

CImageEntityFactory::CImageEntityFactory(CBase* base, void* param)
    : CNodeFactory(base, param)
{
    m_typeName = QStringLiteral("ImageEntity");
    m_typeDisplayName = QStringLiteral("Image Entity");
    // Importers find their target by name together with the image entity object type, so this
    // value must agree with the one they search for.
    m_objectType = ObjectType;
    m_addToObjectList = true;
    m_requirePlacement = true;
    m_icon = QStringLiteral("images/pmpoints.svg");
    m_capabilities = 4095;

    addPropertyDefinition("width", "Width", "image width", PT_INT, true, true, true);
    addPropertyDefinition("height", "Height", "image height", PT_INT, true, true, true);
    addPropertyDefinition("float_format", "F32 Format", "float RGB format", PT_BOOL, true, true, true);
    addPropertyDefinition("uint16_format", "U16 Format", "RGB 16 format", PT_BOOL, true, true, true);
    addPropertyDefinition("colorspace", "Color Space", "colorspace value", PT_INT, true, true, true);
    addPropertyDefinition("intent", "Intent Value", "colorspace intent", PT_INT, true, true, true);
    CPropertyDef* share = addPropertyDefinition("share_image_entity", "Share Entity",
                                                "share the same thing with other entity", PT_STRING, true, true, true);
    share->setOptions(getEntityNameOptions());

    // The node factory hides the layer; entities show it again.
    if (CPropertyDef* layer = findPropertyDefinition(QStringLiteral("layer")))
        layer->setAccess(true, true);
}

CImageEntityFactory::~CImageEntityFactory() = default;

CBaseObjectFactory* CImageEntityFactory::duplicate(void* param)
{
    auto* copy = new CImageEntityFactory(getBase(), param);
    // The constructor rebuilds names, flags and property definitions but sets no type ID, so it is
    // carried over by hand. Other changes made to this factory after construction do not reach the
    // copy.
    copy->setTypeID(m_typeId);
    return copy;
}

CBaseObject* CImageEntityFactory::createObject(CBaseObject** parent, PropertyValueMap& values)
{
    return setUpNode(new CImageEntity(getBase(), this), parent, values, QStringLiteral("ImageEntity"));
}

} // namespace Vesk
