/*
 * Pairs an ordered list of children with a hash from name to list position. Lookups use the hash
 * and walks use the list, so every change must leave each name pointing at the place of its own
 * entry.
 */
#include "core/CObjectChildren.h"

namespace Vesk {

CBaseObject* CObjectChildren::value(const QString& name) const
{
    const auto it = m_index.constFind(name);
    return it == m_index.constEnd() ? nullptr : m_entries[it.value()].object;
}

void CObjectChildren::insert(const QString& name, CBaseObject* object)
{
    const auto it = m_index.constFind(name);
    if (it != m_index.constEnd()) {
        m_entries[it.value()].object = object;
        return;
    }
    m_index.insert(name, m_entries.size());
    m_entries.append(Entry{name, object});
}

bool CObjectChildren::remove(const QString& name)
{
    const auto it = m_index.find(name);
    if (it == m_index.end())
        return false;
    const int position = it.value();
    m_index.erase(it);
    m_entries.remove(position);
    // Entries behind the gap moved down by one. Removing B from A, B, C leaves C at 1, while the
    // hash still says 2.
    for (int i = position; i < m_entries.size(); ++i)
        m_index[m_entries[i].name] = i;
    return true;
}

bool CObjectChildren::rename(const QString& oldName, const QString& newName)
{
    if (!m_index.contains(oldName))
        return false;
    // Must stop here, as the removal below would otherwise drop the very entry being renamed.
    if (oldName == newName)
        return true;
    // Comes before the position is read, because it can shift it: in A, B, renaming B to A moves B
    // from 1 to 0.
    remove(newName);
    const int position = m_index.take(oldName);
    m_entries[position].name = newName;
    m_index.insert(newName, position);
    return true;
}

void CObjectChildren::clear()
{
    m_entries.clear();
    m_index.clear();
}

QVector<CBaseObject*> CObjectChildren::values() const
{
    QVector<CBaseObject*> objects;
    objects.reserve(m_entries.size());
    for (const Entry& entry : m_entries)
        objects.append(entry.object);
    return objects;
}

QStringList CObjectChildren::keys() const
{
    QStringList names;
    for (const Entry& entry : m_entries)
        names.append(entry.name);
    return names;
}

} // namespace Vesk
