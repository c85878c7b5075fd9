#pragma once

#include "ui_MergeHDRWidget.h"

#include <QDialog>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QSize>
#include <QStringList>
#include <QVector>

class CMainWindow;
class QHideEvent;
class QMouseEvent;
class QTimer;

// The merge source picker behind "Create HDR": the user gathers the
// exposures to merge from file dialogs and chooses alignment and
// de-ghosting. Before anything is handed over the set is checked: at least
// two files, no HDR file, one suffix for all (case aside), one pixel size for
// all. The sizes are read from the files' headers (PictureHeaderSize.h), in
// a pool thread so that a slow disk never holds the window; where a header
// cannot tell, the engine client imports the file as a
// 10 x 10 thumbnail, one request in flight at a time, paced by a 100 ms
// timer. A passed check writes the folder to the settings, hands the list and
// options to the main window (setMergeSources) and hides the picker.
//
// Closing the picker in any way while a check runs (Escape, Cancel, hide)
// cancels the check; each check has its own number, carried in the command
// id of its requests, so an answer of a cancelled check never counts for a
// later one. GUI thread only.
class CMergeHDRWidget : public QDialog, public Ui::MergeHDRWidget
{
    Q_OBJECT

public:
    CMergeHDRWidget(QWidget* parent, CMainWindow* receiver);

    // The chosen files in merge order (the list widget shows them sorted).
    QStringList sourceList() const { return m_sourceList; }
    bool isChecking() const;
    // The running check still waits for the files' header sizes.
    bool isReadingHeaders() const { return m_headersPending; }
    int currentRow() const { return m_currentRow; }
    bool isDragging() const { return m_dragging; }

    // The command id of the request for entry `index` of check `check`.
    static int requestId(int check, int index) { return check * kCheckStride + index; }

public slots:
    void onClearAll();

private slots:
    void onSelectImage();
    void onAddImage();
    void onRemoveCurrentSelectedFile();
    void onChangeCurrentRow(int index);
    void onStartMergeHDR();
    void onWaitLoadImagesIcon();
    void onVxClientUpdateHDRIcon(int iCmdId, const QImage& img, int iErr, int iSrcWidth, int iSrcHeight);
    void onCancelMergeHDRWidget();
    void onMouseMoveFilter();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // Command ids of one check: index + check number times this stride.
    static constexpr int kCheckStride = 100000;

    void updateButtons();
    void refreshFileList();
    void setControlsEnabled(bool enabled);
    void startChecking();
    // Ends a running check without a verdict: timer stopped, sizes and next
    // index reset, controls enabled.
    void cancelChecking();
    // Reads every file's header size in a pool thread; the answer reaches
    // onHeaderSizesRead for this check only.
    void readHeaderSizes();
    void onHeaderSizesRead(int check, const QVector<QSize>& sizes);
    // Takes the sizes that the files' headers told, from the next index on,
    // until a file that needs the client; may end the check.
    void takeHeaderSizes();
    // One file's size in list order; the verdict after the last one.
    void takeSize(int width, int height);
    QStringList chooseFiles();
    void showFormatMessage();
    void connectRowTracking();
    void disconnectRowTracking();
    // The list widget filled, row 0 current and the row tracking connected.
    void showFilledList();

    QStringList m_sourceList;
    bool m_alignment = true;
    bool m_deghosting = false;
    QTimer* m_pWaitTimer = nullptr;
    int m_nextIndex = 0;
    CMainWindow* m_receiver = nullptr;
    int m_currentRow = -1;
    QPoint m_pressPoint;
    bool m_dragging = false;
    QList<int> m_sourceWidths;
    QList<int> m_sourceHeights;
    int m_checkNumber = 0;
    // The header sizes of the running check, in list order (invalid: the
    // client imports that file); pending until the pool thread answers.
    QVector<QSize> m_headerSizes;
    bool m_headersPending = false;
};
