/*
 * Passes an entity name and an integer flag to the host each time the node works. Both values live
 * in properties built from the factory's definitions, and work reads them afresh on each run.
 * Until createProperties has run, or when a definition is missing, the setters do nothing and the
 * getters return an empty string and 0.
 */
#include "scene/CWidgetNotifier.h"

#include "core/CBaseObjectFactory.h"
#include "scene/CShellSystem.h"

namespace Vesk {

CWidgetNotifier::CWidgetNotifier(CBase* base, CBaseObjectFactory* factory)
    : CNode(base, factory)
{
}

CWidgetNotifier::~CWidgetNotifier() = default;

void CWidgetNotifier::createProperties(PropertyValueMap& values)
{
    // Both properties join the set before the base call below, so they are already there when it
    // receives the values.
    if (CPropertyDef* def = m_factory ? m_factory->findPropertyDefinition(QStringLiteral("entity_name")) : nullptr) {
        const auto setter = bindPropertySetter<CWidgetNotifier, QString, &CWidgetNotifier::_setEntityName>(this);
        m_entityName = new TProperty<QString>(def, QString(""), &setter);
        m_properties.addProperty(m_entityName);
    }
    if (CPropertyDef* def = m_factory ? m_factory->findPropertyDefinition(QStringLiteral("update_flag")) : nullptr) {
        const auto setter = bindPropertySetter<CWidgetNotifier, int, &CWidgetNotifier::_setUpdateFlag>(this);
        m_updateFlag = new TProperty<int>(def, 0, &setter);
        m_properties.addProperty(m_updateFlag);
    }
    CNode::createProperties(values);
}

void CWidgetNotifier::work(bool flag)
{
    if (!canWork())
        return;
    // The host is told before the base chain runs; without a host the node still works.
    if (m_shellSystem)
        m_shellSystem->updateWidget(getEntityName(), getUpdateFlag());
    CNode::work(flag);
}

void CWidgetNotifier::prepareBeforePresentProperties() {}

void CWidgetNotifier::setEntityName(QString name)
{
    if (m_entityName)
        m_entityName->setValue(name);
}

QString CWidgetNotifier::getEntityName()
{
    return m_entityName ? m_entityName->getValue() : QString();
}

void CWidgetNotifier::setUpdateFlag(int flag)
{
    if (m_updateFlag)
        m_updateFlag->setValue(flag);
}

int CWidgetNotifier::getUpdateFlag() const
{
    return m_updateFlag ? m_updateFlag->getValue() : 0;
}

// Both setters return true without looking at the value, so an unknown name or a negative flag is
// not checked here.
bool CWidgetNotifier::_setEntityName(IPropertyBase*, const QString&) { return true; }
bool CWidgetNotifier::_setUpdateFlag(IPropertyBase*, const int&) { return true; }

} // namespace Vesk
