#include "algorithms/CROIMaker.h"

namespace Vesk {

CROIMaker::CROIMaker(CBase* base, CBaseObjectFactory* factory)
    : CAlgorithmNode(base, factory)
{
}

CROIMaker::~CROIMaker() = default;

void CROIMaker::createProperties(PropertyValueMap& values)
{
    createSourceNameProperty();
    createTargetNameProperty();
    m_roi = createProperty<QVector4D>("roi", QVector4D(0, 0, -1, -1),
                                      bindPropertySetter<CROIMaker, QVector4D, &CROIMaker::_setROI>(this));
    CAlgorithmNode::createProperties(values);
}

int CROIMaker::neededEntities() const
{
    return NeedSource | NeedTarget;
}

bool CROIMaker::process(const SEntities&)
{
    // The crop comes here.
    return true;
}

QString CROIMaker::missingSourceText() const
{
    return QStringLiteral("Can not execute make roi algorithm with none image source:%1");
}

bool CROIMaker::_setROI(IPropertyBase*, const QVector4D& value)
{
    return forceAndRun(m_roi, value);
}

void CROIMaker::setROI(QVector4D value)
{
    if (m_roi)
        m_roi->setValue(value);
}

QVector4D CROIMaker::getROI()
{
    return m_roi ? m_roi->getValue() : QVector4D();
}

void CROIMaker::needSetRoI(bool crop)
{
    m_crop = crop;
}

} // namespace Vesk
