#pragma once

// A pipeline node that, when it works, asks the host to refresh the widget
// showing a named image entity (`updateWidget` with the entity name and the
// update flag), then runs the usual work chain.
// Not thread-safe: used by the one thread that uses its engine instance.

#include "core/CNode.h"
#include "core/VeskExport.h"

namespace Vesk {

class CWidgetNotifierFactory;

class VESK_EXPORT CWidgetNotifier : public CNode {
    friend class CWidgetNotifierFactory;

public:
    void createProperties(PropertyValueMap& values) override;
    // Nothing at all while work is disabled.
    void work(bool flag) override;
    void prepareBeforePresentProperties() override;

    void setEntityName(QString name);
    QString getEntityName();
    void setUpdateFlag(int flag);
    int getUpdateFlag() const;

protected:
    CWidgetNotifier(CBase* base, CBaseObjectFactory* factory);
    ~CWidgetNotifier() override;

    bool _setEntityName(IPropertyBase* property, const QString& value);
    bool _setUpdateFlag(IPropertyBase* property, const int& value);

    TProperty<QString>* m_entityName = nullptr; // owned by the property set
    TProperty<int>* m_updateFlag = nullptr;     // owned by the property set
};

} // namespace Vesk
