#pragma once

// What the factories of the 24 pipeline node types share: the type settings
// of the catalogue (type name, display name, object type, icon, name prefix;
// add-to-object-list and require-placement true, capabilities 4095, the
// "layer" definition readable and writable again), the entity-name
// definitions with the image-entity option list, and the creation steps:
// the "init" name and entity names, createProperties, the raw parent.
//
// Unlike plain nodes, algorithm nodes are not registered for the update that
// follows a scene load.
//
// A node type's factory reads:
//     CMyNodeFactory::CMyNodeFactory(CBase* base, void* param)
//         : CAlgorithmNodeFactory(base, param, "MyType", "MyDisplay", 42, "images/scenelogic.svg", "My_Prefix")
//     {
//         addTargetNameDefinition();
//         addSourceNameDefinition();
//         addPropertyDefinition("my_value", "My", "my value", PT_INT, true, true, true);
//     }
//     CBaseObject* CMyNodeFactory::createObject(CBaseObject** parent, PropertyValueMap& values)
//     {
//         return setUpAlgorithmNode(new CMyNode(getBase(), this), parent, values);
//     }
// Not thread-safe: a factory belongs to one engine instance.

#include "core/CNodeFactory.h"
#include "core/VeskExport.h"

namespace Vesk {

class CAlgorithmNode;

class VESK_EXPORT CAlgorithmNodeFactory : public CNodeFactory {
public:
    static constexpr unsigned int AlgorithmCapabilities = 4095;

    ~CAlgorithmNodeFactory() override;

    // The prefix of new objects' "init" names ("AlgorithmGlobal_Brightness").
    const QString& getNamePrefix() const { return m_namePrefix; }

protected:
    CAlgorithmNodeFactory(CBase* base, void* param, const QString& typeName, const QString& displayName,
                          unsigned int objectType, const QString& icon, const QString& namePrefix);

    // QString definitions offering the image-entity names as options.
    CPropertyDef* addEntityNameDefinition(const QString& name, const QString& displayName, const QString& description);
    CPropertyDef* addTargetNameDefinition();
    CPropertyDef* addSourceNameDefinition(const QString& description = QStringLiteral("source image entity name"));

    // The creation steps of every node type. With "init" in `values`: the
    // name becomes the prefix, "#" and the first free number; when the
    // image-entity option list has entries, "source_name" (and, with
    // `initTarget`, "target_name") become its first entry; "init" is
    // removed. Then createProperties, the raw parent, the instance count.
    CBaseObject* setUpAlgorithmNode(CAlgorithmNode* node, CBaseObject** parent, PropertyValueMap& values,
                                    bool initTarget = true);

private:
    QString m_namePrefix;
};

} // namespace Vesk
