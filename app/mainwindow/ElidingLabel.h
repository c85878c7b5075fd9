#pragma once

#include <QLabel>
#include <QString>

class QEvent;
class QPaintEvent;

// A one-line label that keeps its whole text (text() returns it) and shows
// as much of it as its width allows: the whole text when it fits, else its
// beginning and end around an ellipsis, so a file name keeps its extension.
// Its width comes from the layout, never from the text: a long name does not
// push its neighbours about. When cut, the whole text shows as its tool tip.
class ElidingLabel : public QLabel
{
    Q_OBJECT

public:
    explicit ElidingLabel(QWidget* parent = nullptr);

    // What the label shows at its present width.
    QString shownText() const;

    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};
