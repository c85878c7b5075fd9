#pragma once

// What a host widget does with drags over it. Implemented only by hosts; the
// object manager routes the host's drag events to the handler registered for
// the widget (CObjectManager::registerDragDropHandler).

#include "core/VeskExport.h"

#include <QPoint>

namespace Vesk {

class VESK_EXPORT IDragDropHandler {
public:
    virtual ~IDragDropHandler() = default;

    // Whether the widget accepts the drag.
    virtual bool onDragEnter() = 0;
    virtual void onDragLeave() = 0;
    // `keys`: the keyboard modifiers held. Whether a drop here is accepted.
    virtual bool onDragMove(unsigned int keys, const QPoint& position) = 0;
    // Offered to hosts; the engine never calls it.
    virtual void onDragWheel(int delta) { (void)delta; }
    virtual void onDragDropped(const QPoint& position) = 0;
};

} // namespace Vesk
