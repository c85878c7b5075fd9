#pragma once

// What the crop view needs of the dialog that holds it: the navigator's size
// (the thumbnail is scaled to it) and the two size fields that the view's
// paint keeps up to date. The crop dialog implements it; the view finds it
// by casting its parent, or is given one with CCutView::setHost.

#include <QSize>

class QLineEdit;

class CutViewHost {
public:
    virtual ~CutViewHost() = default;
    virtual QSize minViewSize() const = 0;
    virtual QLineEdit* widthEdit() const = 0;
    virtual QLineEdit* heightEdit() const = 0;
};
