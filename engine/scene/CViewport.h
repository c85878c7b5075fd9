#pragma once

// A scene object that stands for the host's view: it always hangs under the
// scene root, creating one makes it the current viewport, and it carries the
// delete and focus commands for the current selection.
// Not thread-safe: used by the one thread that uses its engine instance.

#include "core/CBaseObject.h"
#include "core/VeskExport.h"

namespace Vesk {

class CViewportFactory;

class VESK_EXPORT CViewport : public CBaseObject {
    friend class CViewportFactory;

public:
    // Applies the values raw; names the viewport lacks (a camera position)
    // are ignored.
    void createProperties(PropertyValueMap& values) override;
    bool load(bool flag) override;
    bool unload() override;
    bool getPropertyContextMenu(QString propertyName, QVector<QString>& entries) override;
    void onPropertyContextMenu(QString propertyName, int entry) override;
    void prepareBeforePresentProperties() override;

    virtual void focusSelectedObject();
    // Deletes the selection after asking the host (unless silent); the host
    // must answer yes (0). `unused` has no effect.
    virtual void deleteSelectedObject(bool silent, bool unused);

    void onObjectDestroyed(CBaseObject* object);

protected:
    CViewport(CBase* base, CBaseObjectFactory* factory);
    ~CViewport() override;

    // Refused when the scene already has an object of that name; the
    // viewport is not reloaded on renaming.
    bool setNameImpl(QString name) override;
};

} // namespace Vesk
