#pragma once

// The panel's small wiring helpers, shared by the files of CAlgorithmWidget.

#include <QObject>
#include <QVariant>

namespace PanelConnections {

// Connections the panel cuts and restores; restoring never doubles one.
inline void link(QObject* sender, const char* signal, QObject* receiver, const char* slot)
{
    QObject::connect(sender, signal, receiver, slot, Qt::UniqueConnection);
}

inline void unlink(QObject* sender, const char* signal, QObject* receiver, const char* slot)
{
    QObject::disconnect(sender, signal, receiver, slot);
}

// A pointer the panel keeps in a dynamic property of a control.
template <typename T>
T* fromProperty(const QObject* object, const char* name)
{
    return reinterpret_cast<T*>(static_cast<quintptr>(object->property(name).toULongLong()));
}

} // namespace PanelConnections
