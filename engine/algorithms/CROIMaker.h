#pragma once

// Copies a region of the source picture into the target entity. Node type "ROIMaker" (object type
// 22); new nodes are named ROIMaker#n.
// Properties, in this order: source_name, target_name, roi. The frame, the error convention and the
// threads: CAlgorithmNode.

#include "algorithms/CAlgorithmNode.h"
#include "core/VeskExport.h"

#include <QVector4D>

namespace Vesk {

class CROIMakerFactory;

class VESK_EXPORT CROIMaker : public CAlgorithmNode {
    friend class CROIMakerFactory;

public:
    void createProperties(PropertyValueMap& values) override;

    // `target_name`, through setValue: a changed name runs the node.
    using CAlgorithmNode::getTargetEntityName;
    using CAlgorithmNode::setTargetEntityName;

    // `roi`, through setValue: a changed value runs the node.
    void setROI(QVector4D value);
    QVector4D getROI();

    // The use-region flag: with it, work resizes the region into the
    // target; without it, work copies the source unchanged. A plain member:
    // setting it runs nothing. True at construction.
    void needSetRoI(bool crop);
    bool isRoINeeded() const { return m_crop; }

    // Failure texts, %1 the entity name (%2 and %3 the size for ZeroSizeText).
    static const QString PlanarText;
    static const QString ZeroSizeText;
    static const QString BadRegionText;
    static const QString StoreText;

protected:
    CROIMaker(CBase* base, CBaseObjectFactory* factory);
    ~CROIMaker() override;

    int neededEntities() const override;
    bool process(const SEntities& entities) override;
    QString missingSourceText() const override;

    // Change handlers.
    bool _setROI(IPropertyBase* property, const QVector4D& value);

    TProperty<QVector4D>* m_roi = nullptr; // owned by the property set
    bool m_crop = true;
};

} // namespace Vesk
