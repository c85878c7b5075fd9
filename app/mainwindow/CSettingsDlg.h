#pragma once

#include "ui_SettingsDialog.h"

#include <QDialog>
#include <QPoint>

#include <array>

class QEvent;
class QMouseEvent;
class QShowEvent;

// The Preferences dialog: JPEG quality, precision, working profile,
// rendering intent and what happens at start-up. It reads the stored choices
// (settings group "veverudarevaro": "quality", "colorspce", "intent",
// "showstartup") but never writes them: its owner stores the lists' indexes
// after OK and calls loadSettings() after Cancel. Cancel, Escape or closing
// the window first put those four lists back where they stood when the
// dialog was last shown, so that a later OK cannot store a cancelled choice
// even where nothing is stored to reload (a first start). The precision
// choice is never stored; the list itself holds it for the run of the
// program. Frameless, cut to its background picture, dragged with the left
// button. GUI thread only.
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

    // Any result but Accepted puts the lists back as they were shown.
    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private slots:
    void onMouseMoveFilter();

private:
    static constexpr int storedListCount = 4;
    // The lists whose choices the owner stores: quality, profile, intent,
    // start-up.
    std::array<QComboBox*, storedListCount> storedLists() const;
    void rememberShownIndexes();

    QPoint m_pressPoint;
    bool m_dragging = false;
    // Each stored list's index when the dialog was last shown, in
    // storedLists() order.
    std::array<int, storedListCount> m_shownIndexes{};
};
