#pragma once

// The selection of an object manager: a scene object holding the selected
// objects by name (not owned). It keeps every member's "selected" property in
// step, works out which selected objects are not directly under another
// selected object (the modify list), tells the host what to show, and deletes
// the selection on request. It is never saved and never shown in the host's
// tree. While it is busy (clearing or deleting) every changing request is
// ignored.
// Not thread-safe: used by the one thread that uses its engine instance.

#include "core/CBaseObject.h"
#include "core/VeskExport.h"

#include <QHash>
#include <QString>
#include <QVector>

namespace Vesk {

class CMultiSelFactory;

class VESK_EXPORT CMultiSel : public CBaseObject {
    friend class CMultiSelFactory;

public:
    using Selection = QHash<QString, CBaseObject*>;

    // Replaces the selection by the object; null leaves it empty and shows
    // the scene root.
    void setSelection(CBaseObject* object);
    void setSelection(Selection& objects);
    void add(CBaseObject* object);
    void add(const Selection& objects);
    void add(const QVector<QString>& names);
    void remove(CBaseObject* object);
    void remove(const Selection& objects);
    void remove(const QVector<QString>& names);
    bool contains(CBaseObject* object) const;
    // True for this selection object as well.
    bool containsOrEqual(CBaseObject* object) const;
    bool isSingle() const { return m_selection.size() == 1; }
    bool isEmpty() const { return m_selection.isEmpty(); }
    // Null when empty.
    CBaseObject* getFirstObject();
    // The one selected object, or this selection object for none or several.
    CBaseObject* getAsSingle();
    Selection getSelection() { return m_selection; }
    // The selected objects whose direct parent is not selected.
    const Selection& getModifyList() const { return m_modifyList; }
    // Destroys every selected object whose type may be deleted (children of
    // a destroyed object go with it) and empties the selection.
    void deleteObjects();
    // Drops an object that is being destroyed, without touching it or the
    // host; the object manager calls it from the object's destruction.
    void forget(CBaseObject* object);

    bool isSerializable() override;
    bool canBeAddedToTreeItem() override;

protected:
    // An empty name, or one the scene already has, becomes
    // "MultiSelection#n" with the first free n.
    CMultiSel(CBase* base, CBaseObjectFactory* factory, const QString& name);
    ~CMultiSel() override;

    void _clearSelection();
    void _createModifyList();

private:
    void storeName(const QString& name);

    Selection m_selection;  // not owned
    Selection m_modifyList; // not owned
    bool m_busy = false;
};

} // namespace Vesk
