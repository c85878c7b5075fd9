#pragma once

// The children of a scene object by name, kept in the order in which they
// were added: every walk over children (work, locking, loading, name lists,
// saving) follows that order, so it never depends on hashing. Does not own
// the children. Not thread-safe.

#include "core/VeskExport.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

namespace Vesk {

class CBaseObject;

class VESK_EXPORT CObjectChildren {
public:
    struct Entry {
        QString name;
        CBaseObject* object;
    };

    bool contains(const QString& name) const { return m_index.contains(name); }
    // Null when no child bears the name.
    CBaseObject* value(const QString& name) const;
    // A name already held keeps its place and takes the new object.
    void insert(const QString& name, CBaseObject* object);
    bool remove(const QString& name);
    // Re-keys the child named `oldName` in its place; an entry that held
    // `newName` before is dropped.
    bool rename(const QString& oldName, const QString& newName);
    void clear();

    int size() const { return m_entries.size(); }
    bool isEmpty() const { return m_entries.isEmpty(); }
    const QVector<Entry>& entries() const { return m_entries; }
    // Snapshots in order, for walks during which children may change.
    QVector<CBaseObject*> values() const;
    QStringList keys() const;

private:
    QVector<Entry> m_entries;
    QHash<QString, int> m_index; // name to position in m_entries
};

} // namespace Vesk
