#pragma once

#include "ui_SettingsDialog.h"

#include <QDialog>
#include <QPoint>

class QEvent;
class QMouseEvent;

// The Preferences dialog: JPEG quality, precision, working profile,
// rendering intent and what happens at start-up. It reads the stored choices
// (settings group "veverudarevaro": "quality", "colorspce", "intent",
// "showstartup") but never writes them: its owner stores the lists' indexes
// after OK and calls loadSettings() after Cancel. The precision choice is
// never stored; the list itself holds it for the run of the program.
// Frameless, cut to its background picture, dragged with the left button.
class CSettingsDlg : public QDialog, public Ui::SettingsDialog
{
    Q_OBJECT

public:
    static constexpr const char* group = "veverudarevaro";

    explicit CSettingsDlg(QWidget* parent = nullptr);

    // Sets each list from its stored key. A missing key leaves the list as it
    // is (quality alone goes to "High"); a stored value that is not an index
    // of its list is ignored in the same way, so no list ever loses its
    // current item and OK never hands on -1.
    void loadSettings();
    // False when Precision shows "Preview Size".
    bool isFullSizePrecision() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private slots:
    void onMouseMoveFilter();

private:
    QPoint m_pressPoint;
    bool m_dragging = false;
};
