#pragma once

// The crop dialog: the main window runs it modally on the full-size
// picture. It holds the crop view (picture, crop rectangle, zoom steps,
// history of cuts) and the navigator, and owns the controls around them:
// twelve ratio buttons, the ratio lock, the width and height fields, the
// zoom buttons and slider with the fit button, undo, redo, reset, confirm
// and cancel. A confirmed crop reaches the main window's onCropConfirmed as
// a crop record before exec() returns; exec() then returns 1 (0 after
// cancel, Escape, or a confirm without a cut). Frameless, dragged by its
// top strip, deleted when it closes. GUI thread only.
//
// The form's widgets are members through Ui::CutDialog; the two size fields
// are reached through widthEdit() and heightEdit(), which the crop view's
// host interface names too.

#include "CutViewHost.h"
#include "IMainWindowServices.h"
#include "ui_cutDialog.h"

#include <QDialog>
#include <QImage>
#include <QPoint>
#include <QVector>

#include <type_traits>

class CCutMinview;
class CCutView;
class QButtonGroup;

class CCutDlg : public QDialog, public Ui::CutDialog, public CutViewHost
{
    Q_OBJECT

public:
    // A window that is both the parent and the services (the main window):
    // it receives the confirmed crop. The dialog never names the window's
    // class, only the services it offers.
    template <class Window, std::enable_if_t<std::is_base_of_v<QWidget, Window>
                                                 && std::is_base_of_v<IMainWindowServices, Window>,
                                             int> = 0>
    explicit CCutDlg(Window* parent)
        : CCutDlg(static_cast<QWidget*>(parent), static_cast<IMainWindowServices*>(parent))
    {
    }
    // Any parent; the confirmed crop goes to mainWindow (may be null).
    CCutDlg(QWidget* parent, IMainWindowServices* mainWindow);
    ~CCutDlg() override;

    // Starts a crop of the picture; the two numbers go to the crop view.
    void initImage(const QImage& image, int a, int b);

    // CutViewHost: the navigator's size and the two size fields.
    QSize minViewSize() const override;
    QLineEdit* widthEdit() const override { return Ui::CutDialog::widthEdit; }
    QLineEdit* heightEdit() const override { return Ui::CutDialog::heightEdit; }

    // Width over height of constraint id; 0 (free) outside 1 to 11.
    static double constraintRatio(int id);

    // Read-only views of the state, for the main window and for tests.
    CCutView* cutView() const { return m_cutView; }
    CCutMinview* minView() const { return m_minView; }
    QButtonGroup* constraintGroup() const { return m_constraintGroup; }
    int currentWidth() const { return m_currentWidth; }
    int currentHeight() const { return m_currentHeight; }
    int maximumWidth() const { return m_maxWidth; }
    int maximumHeight() const { return m_maxHeight; }
    int currentConstraint() const { return m_constraint; }
    bool isLocked() const { return m_lock; }
    int sliderMemory() const { return m_sliderMemory; }
    int straighteningValue() const { return m_rotateValue; }
    bool isDragging() const { return m_dragging; }

signals:
    void sigChangeWidth(int width, bool lock);
    void sigChangeHeight(int height, bool lock);
    void sigZoomOut();
    void sigZoomIn();
    void sigRotate(int angle);

public slots:
    void onCutSizeChanged(int id);
    void onConfirm();
    void setCutSize(int width, int height);
    void setMaxSize(int width, int height, int minLen);
    void initSlider(int maxZoomNum);
    void onUpdateZoomSlider(int zoom);
    void initRotate();
    void setUndoEnable(bool undoTag, bool redoTag);
    void setResetEnable(bool tag);

private slots:
    void lineChangedDealing(const QString& text);
    void onCheckGroup(bool tag);
    void onZoomSliderChanged(int action);
    void onAdjustScreen();
    void onRotateSliderChanged(int value);
    void onClose();
    void onInitDlg();
    void onEditingFinished();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void makeConnections();

    CCutView* m_cutView = nullptr;
    CCutMinview* m_minView = nullptr;
    IMainWindowServices* m_mainWindow = nullptr;
    QButtonGroup* m_constraintGroup = nullptr;
    int m_currentWidth = 0;
    int m_currentHeight = 0;
    int m_maxWidth = 0;
    int m_maxHeight = 0;
    int m_constraint = 0;
    bool m_lock = false;
    int m_sliderMemory = 0;
    // Straightening in whole degrees; nothing in the form sets it yet, so it
    // stays 0 and every record carries the angle 0.
    int m_rotateValue = 0;
    int m_rotateMin = -20;
    int m_rotateMax = 20;
    QPoint m_dragOrigin;
    bool m_dragging = false;
};
