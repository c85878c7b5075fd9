#pragma once

// Makes widget notifiers (type "WidgetNotifier"); "init" names them
// "Widget Notifier#n" and points them at the first image entity name offered.
// Not thread-safe: a factory belongs to one engine instance.

#include "core/CNodeFactory.h"
#include "core/VeskExport.h"

namespace Vesk {

class VESK_EXPORT CWidgetNotifierFactory : public CNodeFactory {
public:
    CWidgetNotifierFactory(CBase* base, void* param);
    ~CWidgetNotifierFactory() override;

    CBaseObjectFactory* duplicate(void* param) override;
    CBaseObject* createObject(CBaseObject** parent, PropertyValueMap& values) override;
};

} // namespace Vesk
