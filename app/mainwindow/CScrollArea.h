#pragma once

#include <QScrollArea>

// The thumbnail strip's scroll area: a wheel turn moves its vertical scroll
// bar and is remembered, so the strip's timer can load the tiles that came
// into sight.
class CScrollArea : public QScrollArea
{
public:
    explicit CScrollArea(QWidget* parent = nullptr);
    ~CScrollArea() override;

    void setWheelMoved(bool moved) { m_bWheelMoved = moved; }
    bool wheelMoved() const { return m_bWheelMoved; }

protected:
    void wheelEvent(QWheelEvent* e) override;

private:
    bool m_bWheelMoved = false;
};
